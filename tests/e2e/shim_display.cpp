// The shim's screen set-up and display modes end to end under Wine and Xvfb. This program
// is both sides: run through ctest it is the test, which builds a game folder per case
// (this program as the game, the shim as D3D_Dll.dll, the stand-in R3REAL.dll, R3HD.ini)
// and starts the copy there with "--game SCRIPT"; the copy plays the game, calls the
// renderer through the shim and writes what it saw into "display-report.txt".
#include "shim/core/display_layout.h"
#include "tests/shim/text_files.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using r3test::count_of;
using r3test::read_text;

namespace {

// ---- the game side ------------------------------------------------------------------------

FILE* report = nullptr;
void note(const char* format, ...) {
    va_list a;
    va_start(a, format);
    std::vfprintf(report, format, a);
    va_end(a);
    std::fputc('\n', report);
    std::fflush(report);
}

LRESULT CALLBACK game_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

void pump(DWORD ms) {
    const DWORD until = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    } while (static_cast<LONG>(until - GetTickCount()) > 0);
}

void note_window(HWND w, const char* tag) {
    RECT r{}, c{};
    GetWindowRect(w, &r);
    GetClientRect(w, &c);
    const bool own = GetWindowLongPtrW(w, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(game_proc);
    note("window %s style=%08lx exstyle=%08lx rect=%ld,%ld,%ld,%ld client=%ldx%ld subclassed=%d", tag,
         static_cast<unsigned long>(GetWindowLongW(w, GWL_STYLE)), static_cast<unsigned long>(GetWindowLongW(w, GWL_EXSTYLE)),
         r.left, r.top, r.right, r.bottom, c.right, c.bottom, own ? 0 : 1);
}

using fn0 = std::uint32_t(__cdecl*)();
using fn1 = std::uint32_t(__cdecl*)(std::uintptr_t);
using fn3 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn4 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);

int play(const std::string& script) {
    report = std::fopen("display-report.txt", "wb");
    if (!report) return 2;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    fs::path shim = fs::path(exe).parent_path() / "D3D_Dll.dll";
    HMODULE lib = LoadLibraryW(shim.c_str());
    if (!lib) return 3;
    auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); };
    auto init_hardware = reinterpret_cast<fn0>(get("sgl_InitHardware"));
    auto init_screen = reinterpret_cast<fn4>(get("sgl_InitScreen"));
    auto flip = reinterpret_cast<fn0>(get("sgl_Flip"));
    auto cursor = reinterpret_cast<fn1>(get("sgl_GetCursorData"));
    auto load_texture = reinterpret_cast<fn3>(get("sgl_LoadTexture"));
    auto free_texture = reinterpret_cast<fn1>(get("sgl_FreeTexture"));
    auto free_all_objects = reinterpret_cast<fn0>(get("sgl_FreeAllObjects"));
    auto fill = reinterpret_cast<std::uint32_t(__cdecl*)(int, int, int, int, std::uint32_t)>(get("sgl_FillSolidRect"));
    if (!init_hardware || !init_screen || !flip || !cursor || !load_texture || !free_texture || !free_all_objects || !fill)
        return 4;

    WNDCLASSW wc{};
    wc.lpfnWndProc = game_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"R3DisplayGame";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));  // the window shows beside the picture
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"RASENKO 3", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 800, 600,
                             nullptr, nullptr, wc.hInstance, nullptr);
    if (!w) return 5;
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi);
    note("monitor rect=%ld,%ld,%ld,%ld work=%ld,%ld,%ld,%ld", mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right,
         mi.rcMonitor.bottom, mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom);

    note("hardware result=%u", init_hardware());
    std::int32_t desc[3] = {640, 480, 16};
    // The game asks for full screen; the shim must still hand the renderer a window.
    const std::uint32_t first = init_screen(reinterpret_cast<std::uintptr_t>(w), 1, 0, reinterpret_cast<std::uintptr_t>(desc));
    note("init result=%u error=%lu", first, static_cast<unsigned long>(GetLastError()));
    note_window(w, "after-init");
    if (script == "fail") {
        pump(50);
        return 0;
    }
    auto frame = [&](std::uint32_t color) {
        fill(0, 0, 640, 480, 0xFF203040u);
        fill(0, 0, 640, 8, color);     // top edge
        fill(0, 472, 640, 8, color);   // bottom edge
        fill(0, 0, 8, 480, color);     // left edge
        fill(632, 0, 8, 480, color);   // right edge
        fill(300, 220, 40, 40, 0xFFFFFFFFu);
        return flip();
    };
    note("flip result=%u", frame(0xFFFF0000u));
    pump(150);
    note_window(w, "after-flip");
    frame(0xFFFF0000u);

    // Cursor: client points at the corners and the middle of the window, and outside.
    RECT c{};
    GetClientRect(w, &c);
    const POINT points[] = {{0, 0},           {c.right / 2, c.bottom / 2}, {c.right - 1, c.bottom - 1},
                            {c.right / 8, 5}, {c.right - 2, c.bottom / 3}};
    for (POINT p : points) {
        POINT s = p;
        ClientToScreen(w, &s);
        SetCursorPos(s.x, s.y);
        // Wine moves the X pointer asynchronously: under load GetCursorPos may still report
        // the previous point for a moment, and the shim would map that one.
        for (int tries = 0; tries < 200; ++tries) {
            POINT now{};
            if (GetCursorPos(&now) && now.x == s.x && now.y == s.y) break;
            pump(5);
        }
        std::int32_t data[4] = {7777, 7777, 0, 0};
        cursor(reinterpret_cast<std::uintptr_t>(data));
        note("cursor client=%ld,%ld logical=%d,%d", p.x, p.y, data[0], data[1]);
    }

    if (script == "shot") {
        // What the player sees: the whole screen into "screen.bmp" (for looking at by hand).
        pump(300);
        const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = sw;
        bi.bmiHeader.biHeight = sh;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, bm);
        BitBlt(mem, 0, 0, sw, sh, screen, 0, 0, SRCCOPY);
        GdiFlush();
        const DWORD stride = (static_cast<DWORD>(sw) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(sh);
        BITMAPFILEHEADER fh{};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        fh.bfSize = fh.bfOffBits + size;
        bi.bmiHeader.biSizeImage = size;
        if (FILE* f = std::fopen("screen.bmp", "wb")) {
            std::fwrite(&fh, sizeof fh, 1, f);
            std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
            std::fwrite(bits, 1, size, f);
            std::fclose(f);
        }
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
        return 0;
    }

    // A second screen set-up on the subclassed window: the layout is not touched again.
    note("init2 result=%u", init_screen(reinterpret_cast<std::uintptr_t>(w), 1, 0, reinterpret_cast<std::uintptr_t>(desc)));
    note_window(w, "after-init2");

    // Something else restyles and shrinks the window before every present.
    for (int i = 0; i < 20; ++i) {
        SetWindowLongW(w, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetWindowPos(w, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        frame(0xFF00FF00u);
    }
    note_window(w, "after-repairs");

    const std::uint32_t t = load_texture(reinterpret_cast<std::uintptr_t>("bg_stadion"), 0, 0);
    note("texture handle=%u freed=%u objects=%u", t, free_texture(t), free_all_objects());
    return 0;
}

// ---- the test side -----------------------------------------------------------------------

struct WindowFacts {
    unsigned long style = 0, exstyle = 0;
    RECT rect{};
    long cw = 0, ch = 0;
    int subclassed = 0;
    bool found = false;
};

WindowFacts window_facts(const std::string& report, const std::string& tag) {
    WindowFacts f;
    auto at = report.find("window " + tag + " ");
    if (at == std::string::npos) return f;
    f.found = std::sscanf(report.c_str() + at + tag.size() + 8, "style=%lx exstyle=%lx rect=%ld,%ld,%ld,%ld client=%ldx%ld subclassed=%d",
                          &f.style, &f.exstyle, &f.rect.left, &f.rect.top, &f.rect.right, &f.rect.bottom, &f.cw, &f.ch,
                          &f.subclassed) == 9;
    return f;
}

struct Game {
    fs::path dir;
    std::string report, detail, runtime, screens, calls;
    DWORD exit_code = 0;
};

Game run_game(const std::string& name, const std::string& ini, const std::string& script,
              const std::vector<std::pair<std::wstring, std::wstring>>& env = {}) {
    Game g;
    g.dir = r3test::binaryDir() / "e2e-shim-display" / name;
    std::error_code ec;
    fs::remove_all(g.dir, ec);
    fs::create_directories(g.dir);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    fs::copy_file(self, g.dir / "rasenko3.exe");
    fs::copy_file(r3test::binaryDir() / "D3D_Dll.dll", g.dir / "D3D_Dll.dll");
    fs::copy_file(r3test::binaryDir() / "standin" / "R3REAL.dll", g.dir / "R3REAL.dll");
    if (!ini.empty()) std::ofstream(g.dir / "R3HD.ini", std::ios::binary) << ini;
    for (const auto& [k, v] : env) SetEnvironmentVariableW(k.c_str(), v.c_str());
    std::wstring cmd = L"\"" + (g.dir / "rasenko3.exe").wstring() + L"\" --game " + std::wstring(script.begin(), script.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    g.exit_code = 0xFFFFFFFF;
    if (CreateProcessW((g.dir / "rasenko3.exe").c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       g.dir.c_str(), &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        GetExitCodeProcess(pi.hProcess, &g.exit_code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    for (const auto& kv : env) SetEnvironmentVariableW(kv.first.c_str(), nullptr);
    g.report = read_text(g.dir / "display-report.txt");
    g.detail = read_text(g.dir / "r3hd.log");
    g.runtime = read_text(g.dir / "r3hd-runtime.s0.log");
    g.screens = read_text(g.dir / "standin-screens.txt");
    g.calls = read_text(g.dir / "standin-calls.txt");
    return g;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

RECT monitor_of(const std::string& report, bool work) {
    RECT m{}, w{};
    auto at = report.find("monitor ");
    if (at != std::string::npos)
        std::sscanf(report.c_str() + at, "monitor rect=%ld,%ld,%ld,%ld work=%ld,%ld,%ld,%ld", &m.left, &m.top, &m.right,
                    &m.bottom, &w.left, &w.top, &w.right, &w.bottom);
    return work ? w : m;
}

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r) {
    std::ostringstream s;
    s << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
    return s.str();
}

constexpr unsigned long kFrameBits = display_frame_bits;

void expect_layout(const Game& g, const WindowFacts& f, std::uint32_t mode) {
    ASSERT_TRUE(f.found) << g.report;
    if (display_is_fullscreen(mode)) {
        EXPECT_EQ(f.style & kFrameBits, static_cast<unsigned long>(WS_POPUP));
        EXPECT_TRUE(same(f.rect, monitor_of(g.report, false))) << show(f.rect);
    } else {
        const RECT work = monitor_of(g.report, true);
        EXPECT_EQ(f.style & kFrameBits, static_cast<unsigned long>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
        EXPECT_EQ(f.cw, 1024);  // automatic width on a work area lower than 1025 + frame
        EXPECT_EQ(f.ch, 768);
        EXPECT_LE(std::labs((f.rect.left - work.left) - (work.right - f.rect.right)), 1L) << show(f.rect);
        EXPECT_LE(std::labs((f.rect.top - work.top) - (work.bottom - f.rect.bottom)), 1L) << show(f.rect);
    }
    EXPECT_TRUE(f.style & WS_VISIBLE);
}

// The screen set-up and the layout of each mode, end to end.
TEST(ShimDisplay, EachModeFromR3HDIni) {
    struct Case {
        const char* name;
        const char* ini;
        std::uint32_t mode;
    } cases[] = {
        {"windowed", "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n", 0},
        {"fullscreen_4_3", "[Display]\r\nMode=fullscreen_4_3\r\nWindowWidth=1024\r\n", 1},
        {"fullscreen_stretched", "[Display]\r\nMode=fullscreen_stretched\r\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = run_game(c.name, c.ini, "modes", {{L"R3HD_PERF", L"1"}});
        ASSERT_EQ(g.exit_code, 0u) << g.report;

        // Requested full screen, yet the renderer was called with 0 and found a borderless
        // 640 x 480 popup at the origin.
        EXPECT_TRUE(has(g.detail, "requested_fullscreen=1\r\n")) << g.detail;
        EXPECT_TRUE(has(g.runtime, "stage=sgl_InitScreen ENTER requested_fullscreen=1 forced_windowed=1"));
        EXPECT_TRUE(has(g.runtime, "stage=sgl_InitScreen RESULT object=00000001 logical=640x480 depth=16 win32="));
        // Attached, with the renderer's client-size queries answered by the shim: the
        // renderer renders at the requested size whatever the window's size.
        EXPECT_TRUE(has(g.detail, "SGL requested=640x480 independent=1\r\n")) << g.detail;
        EXPECT_TRUE(has(g.detail, std::string("display mode=") + display_mode_name(c.mode) + " config=" +
                                      display_mode_name(c.mode) + "\r\n"))
            << g.detail;
        EXPECT_TRUE(has(g.detail, "InitScreen hwnd="));
        // The renderer imports DirectDraw, so the library is loaded by then.
        EXPECT_TRUE(has(g.detail, "\\ddraw.dll screen_object=00000001\r\n")) << g.detail;
        EXPECT_TRUE(has(g.detail, "startup DirectDraw=C:\\")) << g.detail;
        int initCalls = 0;
        std::istringstream callLines(g.calls);
        for (std::string line; std::getline(callLines, line);) {
            if (line.rfind("call ", 0) != 0 || !has(line, "name=sgl_InitScreen ")) continue;
            ++initCalls;
            auto args = line.substr(line.find("args=") + 5);
            EXPECT_EQ(args.substr(9, 8), "00000000") << line;  // the full-screen flag
        }
        EXPECT_EQ(initCalls, 2);
        unsigned long style = 0;
        long l = -1, t = -1, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(g.screens.c_str(), "screen fullscreen=0 style=%lx exstyle=00000000 rect=%ld,%ld %ldx%ld", &style,
                              &l, &t, &w, &h),
                  5)
            << g.screens;
        EXPECT_EQ(style & kFrameBits, static_cast<unsigned long>(WS_POPUP));
        EXPECT_EQ(style & WS_VISIBLE, static_cast<unsigned long>(WS_VISIBLE));
        EXPECT_EQ(l, 0);
        EXPECT_EQ(t, 0);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);

        // Full screen waits for the first frame; windowed is there at once.
        WindowFacts init = window_facts(g.report, "after-init");
        EXPECT_EQ(init.subclassed, 1);
        expect_layout(g, init, 0);
        WindowFacts flip = window_facts(g.report, "after-flip");
        expect_layout(g, flip, c.mode);
        EXPECT_EQ(count_of(g.detail, "startup fullscreen after first frame\r\n"), c.mode ? 1u : 0u);

        // The cursor the game reads is in logical coordinates of the picture, for the
        // 1280 x 1024 screen of the tests: windowed 1024 x 768, 4:3 as 1280 x 960 between
        // bars of 32, stretched over the whole screen. Off the picture the game gets -1 or
        // 640 / 480.
        ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
        ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
        static const char* const expected[3][5] = {
            {"cursor client=0,0 logical=0,0", "cursor client=512,384 logical=320,240",
             "cursor client=1023,767 logical=639,479", "cursor client=128,5 logical=80,3",
             "cursor client=1022,256 logical=638,160"},
            {"cursor client=0,0 logical=0,-1", "cursor client=640,512 logical=320,240",
             "cursor client=1279,1023 logical=639,480", "cursor client=160,5 logical=80,-1",
             "cursor client=1278,341 logical=639,154"},
            {"cursor client=0,0 logical=0,0", "cursor client=640,512 logical=320,240",
             "cursor client=1279,1023 logical=639,479", "cursor client=160,5 logical=80,2",
             "cursor client=1278,341 logical=639,159"},
        };
        EXPECT_EQ(count_of(g.report, "cursor client="), 5u) << g.report;
        for (const char* line : expected[c.mode]) EXPECT_TRUE(has(g.report, std::string(line) + "\n")) << line << "\n" << g.report;

        // A second set-up on the subclassed window keeps the layout.
        WindowFacts again = window_facts(g.report, "after-init2");
        expect_layout(g, again, c.mode);
        EXPECT_TRUE(same(again.rect, flip.rect));
        auto second = g.screens.find('\n') + 1;
        ASSERT_LT(second, g.screens.size());
        EXPECT_FALSE(has(g.screens.substr(second), "rect=0,0 640x480")) << g.screens;

        // Restyled twenty times from outside: put back each time, logged sixteen times.
        expect_layout(g, window_facts(g.report, "after-repairs"), c.mode);
        EXPECT_EQ(count_of(g.detail, "display repaired native reset client="), 16u) << g.detail;

        // Texture loads pass the override chain.
        EXPECT_TRUE(has(g.detail, "perf load input=0 kind=texture native_ms=")) << g.detail;
        EXPECT_TRUE(has(g.report, "freed=1 objects=1")) << g.report;
    }
}

TEST(ShimDisplay, FailedScreenSetUpLeavesNoScreen) {
    Game g = run_game("fail", "", "fail", {{L"R3STANDIN_FAIL_INIT_SCREEN", L"1"}});
    ASSERT_EQ(g.exit_code, 0u) << g.report;
    // The renderer's own error (the stand-in's ERROR_NOT_SUPPORTED) is logged and is what the
    // game reads after the call, past all the logging the shim does around it.
    EXPECT_TRUE(has(g.report, "init result=0 error=50\n")) << g.report;
    EXPECT_TRUE(has(g.detail, "display mode=windowed config=missing/default\r\n")) << g.detail;
    EXPECT_TRUE(has(g.detail, "startup screen unavailable result=0 win32=50\r\n")) << g.detail;
    EXPECT_FALSE(has(g.detail, "InitScreen hwnd="));
    EXPECT_FALSE(has(g.detail, "display window="));
    EXPECT_TRUE(has(g.runtime, "level=ERROR stage=sgl_InitScreen RESULT object=00000000 logical=640x480 depth=16 win32=50\r\n"));
    WindowFacts f = window_facts(g.report, "after-init");
    ASSERT_TRUE(f.found) << g.report;
    EXPECT_EQ(f.subclassed, 0);
    EXPECT_EQ(f.style & kFrameBits, static_cast<unsigned long>(WS_POPUP));
    EXPECT_EQ(f.rect.right - f.rect.left, 640);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--game") == 0) return play(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
