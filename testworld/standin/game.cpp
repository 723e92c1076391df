// The stand-in game rasenko3.exe: reads "gl.cfg" in its working folder, loads the renderer
// library it names ("DLL = d3d_dll.dll") and plays a script given on the command line:
//   session      hardware and screen set-up, 2D draws, textures, presents, 3D begin/finish,
//                the register and flag conventions; results checked
//   sweep        every other export once, with chosen registers, flags and arguments,
//                checked against what the stand-in renderer recorded and returned
//   threads N    N threads make their first renderer call at the same moment
//   fault        an access violation that the game handles itself
//   image        the number of words of the renderer's image that the shim's start-up changed
//   hold MS      keep running (window messages pumped) for MS milliseconds
//   wait NAME    note "ready", then keep running until the event Local\NAME is set
//   bench N      N calls of one export; nanoseconds per call into game-report.txt
//   frames N     N frames of a menu screen (2D draws and a flip each), after the hardware and
//                screen set-up; milliseconds per frame into game-report.txt
// The exit code says what failed (0: everything as expected); details go to
// "game-report.txt" in the working folder.
#include "testworld/standin/call_regs.h"
#include "testworld/standin/scene.h"
#include "testworld/standin/standin_api.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

enum exit_code : int {
    exit_ok = 0,
    exit_config = 2,
    exit_load = 3,
    exit_export = 4,
    exit_usage = 5,
    exit_session = 10,
    exit_registers = 11,
    exit_sweep = 12,
    exit_threads = 13,
    exit_fault = 14,
    exit_image = 15,
};

constexpr unsigned export_total = 171;
const char* const export_names[export_total] = {
#define R3_SGL(index, name) #name,
#include "sgl_exports.inc"
#undef R3_SGL
};

FILE* report = nullptr;
void note(const char* format, ...) {
    if (!report) return;
    va_list a;
    va_start(a, format);
    std::vfprintf(report, format, a);
    va_end(a);
    std::fputc('\n', report);
    std::fflush(report);
}

HMODULE library = nullptr;
void* exports[export_total];
standin_last_call_fn last_call = nullptr;
standin_last_call_of_fn last_call_of = nullptr;
HWND window = nullptr;

int index_of(const char* name) {
    for (unsigned i = 0; i < export_total; ++i)
        if (std::strcmp(export_names[i], name) == 0) return static_cast<int>(i);
    return -1;
}

using fn0 = std::uint32_t(__cdecl*)();
using fn1 = std::uint32_t(__cdecl*)(std::uintptr_t);
using fn2 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t);
using fn3 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn4 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn5 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn6 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                    std::uintptr_t);

template <class F>
F fn(const char* name) {
    return reinterpret_cast<F>(exports[index_of(name)]);
}
template <class T>
std::uintptr_t p(T* ptr) {
    return reinterpret_cast<std::uintptr_t>(ptr);
}

// Exports the session calls with their meaning; the sweep covers all others.
const char* const session_exports[] = {
    "sgl_InitHardware", "sgl_InitHardware_vid", "sgl_InitScreen", "sgl_SwitchActiveScreen",
    "sgl_DestroyActiveScreen", "sgl_FillSolidRect", "sgl_ClearBuffer", "sgl_DrawLine", "sgl_DrawText",
    "sgl_CreateMemoryTexture", "sgl_CreateTexture", "sgl_LoadMemoryTexture", "sgl_LoadTexture", "sgl_LockTexture",
    "sgl_UnlockTexture", "sgl_DrawBitmapRect", "sgl_FreeTexture", "sgl_FreeMemoryTexture", "sgl_FreeAllTextures",
    "sgl_FreeAllObjects", "sgl_GetCursorData", "sgl_Flip", "sgl_OffscreenToFront", "sgl_OffscreenToFront_RC",
    "sgl_StrLen", "sgl_RotatePointBuffer", "sgl_SetYAxis", "sgl_Begin3D", "sgl_Finish3D", "sgl_CheckWindowSize",
    // The 2D drawing state and operations of the menu scripts.
    "sgl_SetRenderDest", "sgl_SetRenderSource", "sgl_SetClipRect_4i", "sgl_Set2dClippingMode", "sgl_AddClipRect_4i",
    "sgl_ResetClipper", "sgl_Blt", "sgl_Blt_RC", "sgl_SetColorKey", "sgl_ChangePalette", "sgl_SetConstantColor",
    "sgl_CreateHardwareTexture",
};
bool in_session(const char* name) {
    for (const char* s : session_exports)
        if (std::strcmp(s, name) == 0) return true;
    return false;
}

void pump() { standin_scene::pump_messages(); }

bool make_window() {
    if (!window) window = standin_scene::create_game_window();
    return window != nullptr;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    std::size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a);
}

// "gl.cfg": lines "KEY = value"; the renderer library is the value of DLL.
std::string configured_library() {
    FILE* f = std::fopen("gl.cfg", "rb");
    if (!f) return {};
    char line[512];
    std::string dll;
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        std::size_t eq = s.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(s.substr(0, eq));
        if (_stricmp(key.c_str(), "DLL") == 0) dll = trim(s.substr(eq + 1));
    }
    std::fclose(f);
    return dll;
}

int load_renderer() {
    std::string dll = configured_library();
    if (dll.empty()) {
        note("gl.cfg missing or without DLL");
        return exit_config;
    }
    library = LoadLibraryA(dll.c_str());
    if (!library) {
        note("LoadLibrary %s failed %lu", dll.c_str(), GetLastError());
        return exit_load;
    }
    for (unsigned i = 0; i < export_total; ++i) {
        exports[i] = reinterpret_cast<void*>(GetProcAddress(library, export_names[i]));
        if (!exports[i]) {
            note("export %s missing in %s", export_names[i], dll.c_str());
            return exit_export;
        }
    }
    return exit_ok;
}

// The stand-in renderer is loaded by the shim on the first call; its record export is
// looked up afterwards.
bool find_recorder() {
    if (last_call) return true;
    HMODULE real = GetModuleHandleW(L"R3REAL.dll");
    if (real) {
        last_call = reinterpret_cast<standin_last_call_fn>(reinterpret_cast<void*>(GetProcAddress(real, "standin_last_call")));
        last_call_of = reinterpret_cast<standin_last_call_of_fn>(
            reinterpret_cast<void*>(GetProcAddress(real, "standin_last_call_of")));
    }
    return last_call != nullptr && last_call_of != nullptr;
}

int failures = 0;
void expect(bool ok, const char* what, std::uint32_t got, std::uint32_t want) {
    if (!ok) {
        ++failures;
        note("MISMATCH %s got=0x%08x want=0x%08x", what, got, want);
    }
}
void expect_eq(const char* what, std::uint32_t got, std::uint32_t want) { expect(got == want, what, got, want); }

// What the renderer saw of the last call of an intercepted export: the game's last error on
// entry and its arguments, unchanged by the shim in between.
void reached(const char* name, DWORD error, std::initializer_list<std::uint32_t> want) {
    standin_record r{};
    if (!find_recorder() || !last_call_of(static_cast<unsigned>(index_of(name)), &r)) {
        note("no record of %s", name);
        ++failures;
        return;
    }
    char what[128];
    std::snprintf(what, sizeof what, "%s last error on entry", name);
    expect_eq(what, r.error, error);
    unsigned a = 0;
    for (std::uint32_t w : want) {
        std::snprintf(what, sizeof what, "%s argument %u", name, a);
        expect_eq(what, r.args[a++], w);
    }
}

void* export_named(const char* name) {
    const int i = index_of(name);
    return i >= 0 ? exports[i] : nullptr;
}

// The menu screen both stand-in games draw (testworld/standin/scene.cpp).
bool run_menu() { return standin_scene::draw_menu({export_named, expect}, true); }

int run_session() {
    if (!make_window()) {
        note("no window");
        return exit_session;
    }
    failures = 0;
    // The game reads its last error after renderer calls: not even the shim's start-up
    // on the first call may change it.
    SetLastError(4711);
    expect_eq("sgl_InitHardware", fn<fn1>("sgl_InitHardware")(0x1234), 1);
    expect_eq("last error after the first call", GetLastError(), 4711);
    reached("sgl_InitHardware", 4711, {0x1234});
    std::int32_t desc[3] = {640, 480, 16};
    SetLastError(4712);
    expect_eq("sgl_InitScreen", fn<fn4>("sgl_InitScreen")(p(window), 0, 0x77, p(desc)), 1);
    reached("sgl_InitScreen", 4712, {static_cast<std::uint32_t>(p(window)), 0, 0x77, static_cast<std::uint32_t>(p(desc))});
    pump();
    SetLastError(4713);
    expect_eq("sgl_SwitchActiveScreen", fn<fn1>("sgl_SwitchActiveScreen")(0), 1);
    reached("sgl_SwitchActiveScreen", 4713, {0});
    expect_eq("sgl_ClearBuffer", fn<fn5>("sgl_ClearBuffer")(0, 0, 640, 480, 0x00103020), 1);
    expect_eq("sgl_FillSolidRect", fn<fn5>("sgl_FillSolidRect")(40, 40, 200, 120, 0x00C03020), 1);
    expect_eq("sgl_DrawLine", fn<fn5>("sgl_DrawLine")(0, 0, 639, 479, 0x00FFFF00), 1);
    const char* title = "RASENKO 3";
    expect_eq("sgl_DrawText", fn<fn3>("sgl_DrawText")(60, 60, p(title)), 9);
    expect_eq("sgl_StrLen", fn<fn1>("sgl_StrLen")(p(title)), 72);

    std::uint32_t tex = fn<fn3>("sgl_CreateMemoryTexture")(32, 32, 0);
    expect(tex != 0, "sgl_CreateMemoryTexture", tex, 1);
    std::uint32_t info[5] = {};
    expect_eq("sgl_LockTexture", fn<fn3>("sgl_LockTexture")(tex, p(info), 2), 1);
    auto* pixels = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(info[0]));
    expect(pixels != nullptr && info[2] == 32 && info[3] == 32 && info[4] >= 128, "sgl_LockTexture(info)", info[4], 128);
    if (pixels)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) std::memcpy(pixels + y * info[4] + 4 * x, "\x00\xFF\x00\xFF", 4);
    expect_eq("sgl_UnlockTexture", fn<fn1>("sgl_UnlockTexture")(tex), 1);
    expect_eq("sgl_DrawBitmapRect", fn<fn3>("sgl_DrawBitmapRect")(tex, 300, 200), 1);
    std::vector<std::uint32_t> image(16 * 16, 0xFF0000FFu);
    SetLastError(4714);
    std::uint32_t mem = fn<fn4>("sgl_LoadMemoryTexture")(p(image.data()), 16, 16, 0x99);
    expect(mem != 0, "sgl_LoadMemoryTexture", mem, 1);
    reached("sgl_LoadMemoryTexture", 4714, {static_cast<std::uint32_t>(p(image.data())), 16, 16, 0x99});
    expect_eq("sgl_DrawBitmapRect(memory)", fn<fn3>("sgl_DrawBitmapRect")(mem, 340, 200), 1);
    const char* name = "BILDER\\HINTERGRUND.TGA";
    SetLastError(4715);
    std::uint32_t named = fn<fn4>("sgl_LoadTexture")(p(name), 5, 6, 7);
    expect(named != 0, "sgl_LoadTexture", named, 1);
    reached("sgl_LoadTexture", 4715, {static_cast<std::uint32_t>(p(name)), 5, 6, 7});
    std::uint32_t spare = fn<fn2>("sgl_CreateTexture")(8, 8);
    expect(spare != 0, "sgl_CreateTexture", spare, 1);
    if (!run_menu()) ++failures;
    SetLastError(4716);
    expect_eq("sgl_Flip", fn<fn0>("sgl_Flip")(), 1);
    reached("sgl_Flip", 4716, {});
    pump();
    SetLastError(4717);
    expect_eq("sgl_OffscreenToFront", fn<fn0>("sgl_OffscreenToFront")(), 1);
    reached("sgl_OffscreenToFront", 4717, {});
    // Takes no arguments: the renderer copies its own dirty rectangles.
    SetLastError(4718);
    expect_eq("sgl_OffscreenToFront_RC", fn<fn0>("sgl_OffscreenToFront_RC")(), 1);
    reached("sgl_OffscreenToFront_RC", 4718, {});
    expect_eq("sgl_Begin3D", fn<fn0>("sgl_Begin3D")(), 1);
    expect_eq("sgl_Finish3D", fn<fn0>("sgl_Finish3D")(), 1);
    expect_eq("sgl_CheckWindowSize", fn<fn0>("sgl_CheckWindowSize")(), 1);
    std::int32_t cursor[4] = {-1, -1, 0, 0};
    SetLastError(4719);
    expect_eq("sgl_GetCursorData", fn<fn4>("sgl_GetCursorData")(p(cursor), 1, 2, 3), 1);
    reached("sgl_GetCursorData", 4719, {static_cast<std::uint32_t>(p(cursor)), 1, 2, 3});
    expect(cursor[0] != -1 || cursor[1] != -1, "sgl_GetCursorData(filled)", 0, 1);
    SetLastError(4720);
    expect_eq("sgl_FreeTexture", fn<fn2>("sgl_FreeTexture")(tex, 0x55), 1);
    reached("sgl_FreeTexture", 4720, {tex, 0x55});
    expect_eq("sgl_FreeTexture(twice)", fn<fn1>("sgl_FreeTexture")(tex), 0);
    SetLastError(4721);
    expect_eq("sgl_FreeMemoryTexture", fn<fn2>("sgl_FreeMemoryTexture")(mem, 0x66), 1);
    reached("sgl_FreeMemoryTexture", 4721, {mem, 0x66});
    SetLastError(4722);
    expect_eq("sgl_FreeAllTextures", fn<fn1>("sgl_FreeAllTextures")(0x88), 2);
    reached("sgl_FreeAllTextures", 4722, {0x88});
    SetLastError(4723);
    expect_eq("sgl_FreeAllObjects", fn<fn1>("sgl_FreeAllObjects")(0x89), 1);
    reached("sgl_FreeAllObjects", 4723, {0x89});
    expect_eq("sgl_InitHardware_vid", fn<fn1>("sgl_InitHardware_vid")(0), 1);
    expect_eq("sgl_DestroyActiveScreen", fn<fn0>("sgl_DestroyActiveScreen")(), 1);
    expect_eq("sgl_InitScreen(again)", fn<fn4>("sgl_InitScreen")(p(window), 0, 0, p(desc)), 1);
    pump();
    if (failures) return exit_session;

    // Register conventions: arguments in ecx/esi, and an input and a result in the flags.
    if (!find_recorder()) {
        note("R3REAL.dll has no standin_last_call");
        return exit_registers;
    }
    std::int32_t points[5] = {1, 20, 300, 4000, 50000};
    call_regs in{0x11111111, 5, 0x33333333, 0x44444444, static_cast<std::uint32_t>(p(points)), 0x66666666,
                 0x77777777, 0x0002 | 0x0400 | 0x0080};
    call_regs out{};
    call_with_regs(exports[index_of("sgl_RotatePointBuffer")], &in, &out, nullptr, 0);
    expect_eq("sgl_RotatePointBuffer eax", out.eax, 54321);
    expect_eq("sgl_RotatePointBuffer esi kept", out.esi, in.esi);
    expect_eq("sgl_RotatePointBuffer ebp kept", out.ebp, in.ebp);
    expect_eq("sgl_RotatePointBuffer DF kept", out.eflags & 0x400, 0x400);
    for (std::uint32_t cf : {0u, 1u}) {
        call_regs fin{0, 0, 0, 0, 0, 0, 0, 0x0002 | cf};
        call_with_regs(exports[index_of("sgl_SetYAxis")], &fin, &out, nullptr, 0);
        expect_eq(cf ? "sgl_SetYAxis(CF=1) eax" : "sgl_SetYAxis(CF=0) eax", out.eax, cf);
        expect_eq(cf ? "sgl_SetYAxis(CF=1) CF out" : "sgl_SetYAxis(CF=0) CF out", out.eflags & 1u, cf ^ 1u);
    }
    return failures ? exit_registers : exit_ok;
}

int run_sweep() {
    failures = 0;
    for (unsigned i = 0; i < export_total; ++i) {
        if (in_session(export_names[i])) continue;
        std::uint32_t args[3] = {0x100u + i, 0x20000u + i, 0x3000000u + i};
        // Every register and every testable flag gets a value of its own per export.
        call_regs in{0xA0000000u + i, 0xC0000000u + i, 0xD0000000u + i, 0xB0000000u + i, 0x50000000u + i,
                     0xE0000000u + i, 0x70000000u + i, 0x0002u | ((i * 0x9Bu) & standin_flag_mask)};
        call_regs out{};
        // A last error of its own per export: it must reach the renderer and come back.
        const DWORD error = 0x20000000u + i;
        SetLastError(error);
        call_with_regs(exports[i], &in, &out, args, 3);
        const DWORD after = GetLastError();
        char what[96];
        auto check = [&](const char* field, std::uint32_t got, std::uint32_t want) {
            std::snprintf(what, sizeof what, "%s %s", export_names[i], field);
            expect_eq(what, got, want);
        };
        check("result eax", out.eax, standin_generic_result(i, args[0]));
        check("result edx", out.edx, args[1] ^ 0xA5A5A5A5u);
        check("ecx after", out.ecx, in.ecx);
        check("ebx after", out.ebx, in.ebx);
        check("esi after", out.esi, in.esi);
        check("edi after", out.edi, in.edi);
        check("ebp after", out.ebp, in.ebp);
        check("flags after", out.eflags & standin_flag_mask, in.eflags & standin_flag_mask);
        check("last error after", after, error);
        standin_record r{};
        if (!find_recorder() || !last_call(&r)) {
            note("no record for %s", export_names[i]);
            ++failures;
            continue;
        }
        check("recorded index", r.index, i);
        check("recorded eax", r.eax, in.eax);
        check("recorded ecx", r.ecx, in.ecx);
        check("recorded edx", r.edx, in.edx);
        check("recorded ebx", r.ebx, in.ebx);
        check("recorded esi", r.esi, in.esi);
        check("recorded edi", r.edi, in.edi);
        check("recorded ebp", r.ebp, in.ebp);
        check("recorded flags", r.eflags & standin_flag_mask, in.eflags & standin_flag_mask);
        check("recorded last error", r.error, error);
        for (unsigned a = 0; a < 3; ++a) check("recorded argument", r.args[a], args[a]);
    }
    return failures ? exit_sweep : exit_ok;
}

struct thread_job {
    HANDLE go;
    unsigned number;
    std::uint32_t result;
};

DWORD WINAPI first_call_thread(void* param) {
    auto* job = static_cast<thread_job*>(param);
    WaitForSingleObject(job->go, INFINITE);
    job->result = fn<fn1>("sgl_GetDllInfo")(job->number);
    return 0;
}

int run_threads(unsigned count) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<thread_job> jobs(count);
    std::vector<HANDLE> threads;
    for (unsigned t = 0; t < count; ++t) {
        jobs[t] = {go, t + 1, 0};
        threads.push_back(CreateThread(nullptr, 0, first_call_thread, &jobs[t], 0, nullptr));
    }
    Sleep(50);  // every thread is waiting at the gate
    SetEvent(go);
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 30000);
    failures = 0;
    unsigned index = static_cast<unsigned>(index_of("sgl_GetDllInfo"));
    for (auto& j : jobs) expect_eq("thread result", j.result, standin_generic_result(index, j.number));
    for (HANDLE h : threads) CloseHandle(h);
    CloseHandle(go);
    return failures ? exit_threads : exit_ok;
}

// A fault the game expects and handles itself: the access violation at `fault_site`
// is skipped by the game's own handler.
extern "C" void fault_site();
__asm__(
    ".text\n"
    ".globl _fault_site\n"
    "_fault_site:\n"
    "    xorl %eax, %eax\n"
    "    movl (%eax), %eax\n"  // 2 bytes: 8b 00
    "    ret\n");
volatile LONG fault_seen = 0;

LONG CALLBACK game_fault_handler(EXCEPTION_POINTERS* info) {
    auto site = reinterpret_cast<std::uintptr_t>(&fault_site) + 2;
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
        reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress) == site) {
        InterlockedIncrement(&fault_seen);
        info->ContextRecord->Eip += 2;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

int run_fault() {
    fn<fn1>("sgl_GetDllInfo")(0);  // the renderer (and whatever it registers) is up
    PVOID h = AddVectoredExceptionHandler(0, game_fault_handler);
    fault_site();
    RemoveVectoredExceptionHandler(h);
    note("fault handled=%ld", fault_seen);
    return fault_seen == 1 ? exit_ok : exit_fault;
}

// The renderer's image before and after the shim's start-up: how many 32-bit words of it
// the start-up changed (the attachment writes only the method-table slots).
int run_image() {
    // Loaded by the game first, so that its image can be copied before the shim touches it;
    // the shim's load by full path then finds this module.
    HMODULE real = LoadLibraryW(L"R3REAL.dll");
    if (!real) {
        note("LoadLibrary R3REAL.dll failed %lu", GetLastError());
        return exit_image;
    }
    const auto* image = reinterpret_cast<const unsigned char*>(real);
    std::uint32_t lfanew = 0, size = 0;
    std::memcpy(&lfanew, image + 0x3C, 4);
    std::memcpy(&size, image + lfanew + 24 + 56, 4);
    // The headers and the fixed section that holds the supported build's layout (".r3img",
    // right after the headers); a module's other sections hold its own data, which changes.
    std::size_t end = 0x1000;
    std::uint16_t sections = 0, optional = 0;
    std::memcpy(&sections, image + lfanew + 6, 2);
    std::memcpy(&optional, image + lfanew + 20, 2);
    for (std::uint16_t i = 0; i < sections; ++i) {
        const unsigned char* h = image + lfanew + 24 + optional + 40 * i;
        std::uint32_t vsize = 0, rva = 0;
        std::memcpy(&vsize, h + 8, 4);
        std::memcpy(&rva, h + 12, 4);
        if (std::memcmp(h, ".r3img\0\0", 8) == 0 && rva == 0x1000) end = rva + ((vsize + 0xFFF) & ~0xFFFu);
    }
    const std::size_t words = end / 4;
    std::vector<std::uint32_t> before(image == nullptr ? 0 : words);
    std::memcpy(before.data(), image, words * 4);
    fn<fn1>("sgl_GetDllInfo")(0);
    unsigned changed = 0;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint32_t now = 0;
        std::memcpy(&now, image + 4 * i, 4);
        changed += now != before[i] ? 1 : 0;
    }
    note("image size=%08x changed=%u", size, changed);
    return exit_ok;
}

void run_hold(unsigned ms) {
    DWORD end = GetTickCount() + ms;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        pump();
        Sleep(10);
    }
}

void run_wait(const char* name) {
    std::wstring event = L"Local\\";
    for (const char* c = name; *c; ++c) event += static_cast<wchar_t>(*c);
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    note("ready pid=%lu", GetCurrentProcessId());
    DWORD end = GetTickCount() + 60000;
    while (h && WaitForSingleObject(h, 10) == WAIT_TIMEOUT && static_cast<LONG>(end - GetTickCount()) > 0) pump();
    if (h) CloseHandle(h);
}

void run_bench(unsigned count) {
    auto f = fn<fn1>("sgl_GetDllInfo");
    f(0);  // start-up outside the measurement
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&a);
    std::uint32_t sum = 0;
    for (unsigned i = 0; i < count; ++i) sum += f(i);
    QueryPerformanceCounter(&b);
    double ns = 1e9 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart) / count;
    note("bench calls=%u ns_per_call=%.2f checksum=%08x", count, ns, sum);
}

// A menu frame as a game draws one many times a second: background, panels, a sprite row,
// lines and a blit, then the flip. Whatever the renderer library is (the shim or the
// stand-in renderer alone), the same calls.
void run_frames(unsigned count) {
    if (!make_window()) return;
    fn<fn1>("sgl_InitHardware")(0);
    std::int32_t desc[3] = {640, 480, 16};
    fn<fn4>("sgl_InitScreen")(p(window), 0, 0, p(desc));
    pump();
    const std::uint32_t sprite = fn<fn3>("sgl_CreateMemoryTexture")(32, 24, 0);
    const std::uint32_t panel = fn<fn3>("sgl_CreateMemoryTexture")(160, 96, 0);
    fn<fn1>("sgl_SetRenderDest")(panel);
    fn<fn5>("sgl_FillSolidRect")(0, 0, 160, 96, 0xFF304860);
    fn<fn1>("sgl_SetRenderDest")(0);
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&a);
    for (unsigned f = 0; f < count; ++f) {
        fn<fn5>("sgl_FillSolidRect")(0, 0, 640, 480, 0xFF101820);
        for (unsigned i = 0; i < 6; ++i) fn<fn5>("sgl_FillSolidRect")(20 + 100 * i, 40, 90, 300, 0xFF203040 + i);
        for (unsigned i = 0; i < 12; ++i) fn<fn3>("sgl_DrawBitmapRect")(sprite, 30 + 48 * i, 360 + (f % 8));
        fn<fn5>("sgl_DrawLine")(20, 440, 620, 440, 0xFFE0C040);
        fn<fn1>("sgl_SetRenderSource")(panel);
        fn<fn6>("sgl_Blt")(240, 190, 0, 0, 160, 96);
        fn<fn0>("sgl_Flip")();
        pump();
    }
    QueryPerformanceCounter(&b);
    const double ms = 1e3 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart) / count;
    note("frames n=%u ms_per_frame=%.3f", count, ms);
}

}  // namespace

int main(int argc, char** argv) {
    report = std::fopen("game-report.txt", "ab");
    note("start pid=%lu", GetCurrentProcessId());
    int code = load_renderer();
    for (int i = 1; i < argc && code == exit_ok; ++i) {
        std::string cmd = argv[i];
        auto number = [&](unsigned& out) {
            if (i + 1 >= argc) return false;
            out = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            return true;
        };
        unsigned n = 0;
        if (cmd == "session") code = run_session();
        else if (cmd == "sweep") code = run_sweep();
        else if (cmd == "threads" && number(n)) code = run_threads(n);
        else if (cmd == "fault") code = run_fault();
        else if (cmd == "image") code = run_image();
        else if (cmd == "hold" && number(n)) run_hold(n);
        else if (cmd == "bench" && number(n)) run_bench(n);
        else if (cmd == "frames" && number(n)) run_frames(n);
        else if (cmd == "wait" && i + 1 < argc) run_wait(argv[++i]);
        else code = exit_usage;
    }
    note("exit %d", code);
    if (report) std::fclose(report);
    return code;
}
