#include "shim/core/hook.h"

#include "shim/core/display.h"
#include "shim/core/entry_guard.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_rules.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/core/window_subclass.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/runtime_log.h"

namespace {

using u32 = std::uint32_t;

// The cast checks nothing: F must carry the exact signature and calling convention of the real
// function.
template <class F>
F real_as(void* p) {
    return reinterpret_cast<F>(p);
}

// Milliseconds from the high-resolution counter; 0 when tracing is off.
double perfNow() {
    // A counter of 25,000,000 at a frequency of 10,000,000 gives 2500 ms. The frequency test also
    // keeps the division away from zero.
    if (!perf_enabled || perf_frequency <= 0) return 0.0;
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(perf_frequency);
}

const RendererLayout* rendererLayout() {
    // Both statics are set up on the first call, layout before ok. A failed load is remembered
    // too, so later calls return nullptr without trying again.
    static RendererLayout layout;
    static const bool ok = renderer_layout_load(&layout);
    return ok ? &layout : nullptr;
}

template <class T>
bool readAt(const unsigned char* p, T* out) {
    // On an unreadable address *out keeps its previous value, so callers must test the result
    // before using it.
    if (!memory_readable(p, sizeof(T))) return false;
    *out = *reinterpret_cast<const T*>(p);
    return true;
}

ScreenObject screenObject(const unsigned char* o, const RendererLayout::Object& f) {
    // Reads without any check: the caller must first have verified that the whole object, f.size
    // bytes, is readable.
    auto word = [&](u32 off) { return *reinterpret_cast<const u32*>(o + off); };
    ScreenObject s;
    s.cls = word(f.cls);
    s.window = word(f.window);
    s.fullscreen = word(f.fullscreen);
    s.width = static_cast<std::int32_t>(word(f.width));
    s.height = static_cast<std::int32_t>(word(f.height));
    s.depth = static_cast<std::int32_t>(word(f.depth));
    s.back_width = static_cast<std::int32_t>(word(f.back_width));
    s.back_height = static_cast<std::int32_t>(word(f.back_height));
    return s;
}

// Longer names than any override compares, with room for leading "./" pairs.
constexpr std::size_t texture_name_capacity = 512;

// Texture loads: the real call, then the three override modules in their order. A memory
// load's first argument is its source data, not a name: the overrides, which go by name,
// get none for it. A named load's name is the game's text, read only as far as its memory
// is proved readable.
u32 textureChain(const char* kind, u32 (*call)(const char*, u32, u32, u32), const char* source, bool named, u32 a1,
                 u32 a2, u32 a3) {
    const double t0 = perfNow();
    const u32 texture = call(source, a1, a2, a3);
    const DWORD error = GetLastError();
    const double t1 = perfNow();
    // The registry has no locks: a load from another thread gets no HD work.
    if (!texture || !hd_render_on_screen_thread()) {
        SetLastError(error);
        return texture;
    }
    char copy[texture_name_capacity];
    const char* name = named && memory_read_text(source, copy, sizeof copy) ? copy : nullptr;
    double t2 = t1, t3 = t1, t4 = t1;
    // Nothing may unwind into the game: an override that fails leaves the native texture.
    shim_guard(kind, [&] {
        asset_override_texture(name, texture);
        t2 = perfNow();
        font_override_texture(name, texture);
        t3 = perfNow();
        sprite_override_texture(name, texture);
        t4 = perfNow();
    });
    if (perf_enabled && perf_records < perf_record_limit) {
        ++perf_records;
        shim_guard(kind, [&] {
            r3_log(log_file,
                   "perf load input=%u kind=%s native_ms=%.3f background_ms=%.3f font_ms=%.3f sprite_ms=%.3f\n",
                   perf_active_input, kind, t1 - t0, t2 - t1, t3 - t2, t4 - t3);
        });
    }
    SetLastError(error);
    return texture;
}

// These two adapters give the real loaders one plain function type for textureChain. The stored
// pointer is read at call time, so it has to be filled in before the first load.
u32 callLoadMemory(const char* d, u32 a1, u32 a2, u32 a3) {
    return real_as<u32(__cdecl*)(const char*, u32, u32, u32)>(load_memory_texture)(d, a1, a2, a3);
}
u32 callLoadTexture(const char* d, u32 a1, u32 a2, u32 a3) {
    return real_as<u32(__cdecl*)(const char*, u32, u32, u32)>(load_texture)(d, a1, a2, a3);
}

}  // namespace

// ---- hardware and presents ---------------------------------------------------------------

// The renderer's initialisation takes arguments the shim does not interpret: the caller's
// stack words are handed on as they are (cdecl: the caller removes them again).
extern "C" __attribute__((force_align_arg_pointer)) int __cdecl hook_init_hardware(u32 a0, u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, u32 a6, u32 a7) {
    const DWORD entry = GetLastError();
    shim_guard("sgl_InitHardware", [] { diag_log("INFO", "sgl_InitHardware", "ENTER"); });
    SetLastError(entry);
    const int result =
        real_as<int(__cdecl*)(u32, u32, u32, u32, u32, u32, u32, u32)>(init_hardware)(a0, a1, a2, a3, a4, a5, a6, a7);
    const DWORD error = GetLastError();
    shim_guard("sgl_InitHardware", [&] {
        diag_modules();
        diag_log(result ? "INFO" : "ERROR", "sgl_InitHardware", "RESULT value=%d win32=%lu", result,
                 static_cast<unsigned long>(error));
    });
    SetLastError(error);
    return result;
}

// The real present is not called here: its address goes to present_and_paint, whose result is
// returned to the game.
extern "C" __attribute__((force_align_arg_pointer)) int __cdecl hook_flip() {
    return present_and_paint("sgl_Flip-after", reinterpret_cast<present_fn>(present_flip), true);
}
extern "C" __attribute__((force_align_arg_pointer)) int __cdecl hook_front() {
    return present_and_paint("sgl_OffscreenToFront-after", reinterpret_cast<present_fn>(present_front), true);
}
extern "C" __attribute__((force_align_arg_pointer)) int __cdecl hook_front_rc() {
    return present_and_paint("sgl_OffscreenToFront_RC-after", reinterpret_cast<present_fn>(present_front_rc), false);
}

// ---- texture frees: the shadow goes first, then the real function with the game's stack ---

// Nothing may unwind into the game: a failed bookkeeping step leaves the shadow as it was.
extern "C" void hook_free_before(u32 texture) {
    const DWORD entry = GetLastError();
    shim_guard("sgl_FreeTexture", [&] { hd_render_forget(texture); });
    SetLastError(entry);
}
extern "C" void hook_free_all_before() {
    const DWORD entry = GetLastError();
    shim_guard("sgl_FreeAllTextures", [&] { hd_render_forget_all(); });
    SetLastError(entry);
}

// Registers and flags are kept for the real function; the C part runs on a 16-byte aligned
// stack because the game guarantees no alignment.
__asm__(
    ".text\n"
    ".macro R3_FREE_HOOK name, before, target\n"
    "    .globl _\\name\n"
    "    .def _\\name; .scl 2; .type 32; .endef\n"
    "    .p2align 4\n"
    "_\\name:\n"
    "    pushfl\n"
    "    pushal\n"
    "    cld\n"
    "    movl 40(%esp), %eax\n"  // first argument: above 36 saved bytes and the return address
    "    movl %esp, %ebx\n"
    "    andl $-16, %esp\n"
    "    subl $12, %esp\n"
    "    pushl %eax\n"
    "    call _\\before\n"
    "    movl %ebx, %esp\n"
    "    popal\n"
    "    popfl\n"
    "    jmp *_\\target\n"
    ".endm\n"
    "R3_FREE_HOOK hook_free, hook_free_before, free_tex\n"
    "R3_FREE_HOOK hook_free_mem, hook_free_before, free_mem\n"
    "R3_FREE_HOOK hook_free_all_tex, hook_free_all_before, free_all_tex\n"
    ".purgem R3_FREE_HOOK\n"
    ".globl _hook_free_all_objects\n"
    ".def _hook_free_all_objects; .scl 2; .type 32; .endef\n"
    ".p2align 4\n"
    "_hook_free_all_objects:\n"
    "    jmp *_free_all_objects\n");

// ---- cursor and texture loads -------------------------------------------------------------

extern "C" __attribute__((force_align_arg_pointer)) int __cdecl hook_cursor(std::int32_t* data, u32 a1, u32 a2, u32 a3) {
    const int result = real_as<int(__cdecl*)(std::int32_t*, u32, u32, u32)>(cursor_data)(data, a1, a2, a3);
    const DWORD error = GetLastError();
    shim_guard("sgl_GetCursorData", [&] {
        POINT p{};
        if (data && game_window && memory_writable(data, 2 * sizeof(std::int32_t)) && GetCursorPos(&p) &&
            ScreenToClient(game_window, &p)) {
            DisplayLayout layout;
            if (display_get_window_layout(game_window, &layout)) {
                // Off the picture the game gets -1 or 640 / 480: a raw window coordinate would
                // land somewhere on its own 640 x 480 screen.
                std::int32_t x = -1, y = -1;
                const bool inside = display_map_client(&layout, p.x, p.y, &x, &y);
                // Over an HD figure the game's pointer lies on that player's card.
                if (inside && !present_native_committed() && !holding_frame) lineup_pointer(x, y);
                data[0] = x;
                data[1] = y;
            }
        }
    });
    SetLastError(error);
    return result;
}

extern "C" __attribute__((force_align_arg_pointer)) u32 __cdecl hook_load_memory_texture(const char* data, u32 flags, u32 a2, u32 a3) {
    return textureChain("memory", callLoadMemory, data, false, flags, a2, a3);
}

extern "C" __attribute__((force_align_arg_pointer)) u32 __cdecl hook_load_texture(const char* name, u32 a1, u32 a2, u32 a3) {
    return textureChain("texture", callLoadTexture, name, true, a1, a2, a3);
}

// ---- screen set-up --------------------------------------------------------------------------

namespace {

// The game's own call inside the screen set-up, so that the guard can tell whether it
// still has to be made.
struct ScreenCall {
    bool done = false;
    u32 result = 0;
    DWORD error = 0;
};

u32 screen_setup(HWND window, int fullscreen, u32 third, const std::int32_t* desc, ScreenCall& call) {
    const DWORD entry = GetLastError();
    // A new screen: no motion tracking, no line-up state from the old one.
    present_clear_motion();
    motion_timer_stop();
    lineup_reset_screen();
    present_clear_plain_synced();

    // The same, already subclassed window keeps its last frame on screen. Another component
    // may have subclassed it on top of the shim (its procedure chains back to ours), so the
    // shim's record, not the window's current procedure, says whether ours is installed.
    const bool rebuild = window && window == game_window && subclass_installed(window);
    if (rebuild) {
        holding_frame = awaiting_scene = frame_valid;
        waiting_for_content = false;
    } else {
        holding_frame = awaiting_scene = waiting_for_content = frame_valid = false;
        if (window) {
            // The renderer always gets a plain 640 x 480 window; full screen is the shim's
            // own layout of that window afterwards.
            SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
            SetWindowLongW(window, GWL_EXSTYLE, 0);
            SetWindowPos(window, nullptr, 0, 0, 640, 480,
                         SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSENDCHANGING | SWP_FRAMECHANGED);
        }
    }
    in_screen_init = true;
    hd_render_set_screen_thread();
    hd_render_reset_coverage();
    game_window = window;

    r3_log(log_file, "startup InitScreen enter thread=%lu requested_fullscreen=%d\n",
           static_cast<unsigned long>(GetCurrentThreadId()), fullscreen);
    r3_log_flush(log_file);
    diag_log("INFO", "sgl_InitScreen", "ENTER requested_fullscreen=%d forced_windowed=1", fullscreen);

    // The renderer renders at the requested size only when its client-size queries can be
    // answered with it.
    const bool haveDesc = desc && memory_readable(desc, 3 * sizeof(std::int32_t));
    const std::int32_t reqW = haveDesc ? desc[0] : 0, reqH = haveDesc ? desc[1] : 0;
    render_size = independent_render_size(attached, window != nullptr, reqW, reqH, client_attached);
    if (render_size) {
        render_window = window;
        render_width = reqW;
        render_height = reqH;
    } else {
        render_window = nullptr;
    }
    r3_log(log_file, "SGL requested=%dx%d independent=%d\n", reqW, reqH, render_size ? 1 : 0);

    SetLastError(entry);
    const u32 result = call.result =
        real_as<u32(__cdecl*)(HWND, int, u32, const std::int32_t*)>(init_screen)(window, 0, third, desc);
    const DWORD error = call.error = GetLastError();
    call.done = true;

    in_screen_init = false;
    if (result == 0) awaiting_scene = holding_frame = frame_valid = false;

    diag_modules();
    diag_log(result ? "INFO" : "ERROR", "sgl_InitScreen", "RESULT object=%p logical=%dx%d depth=%d win32=%lu",
             reinterpret_cast<void*>(static_cast<std::uintptr_t>(result)), haveDesc ? desc[0] : -1,
             haveDesc ? desc[1] : -1, haveDesc ? desc[2] : -1, static_cast<unsigned long>(error));

    if (window && result && IsWindow(window)) {
        if (!first_screen) {
            first_screen = true;
            match_clear_text();
            startup_message = RegisterWindowMessageW(L"Rasenko3HD.FirstFrame.1.0.20");
            queue_fullscreen = startup_message != 0 && display_defer_fullscreen();
        }
        // Each window is subclassed once, keeping its own procedure, and stays subclassed.
        if (!subclass_install(window, hd_wndproc))
            r3_log(log_file, "startup subclass failed hwnd=%p\n", static_cast<void*>(window));
        display_attach(window);
        if (holding_frame) show_held_frame();
        portrait_override_refresh();
        if (check_window) real_as<void(__cdecl*)()>(check_window)();
        keyboard_nav_attach(window);
        grounds_nav_attach(window);
        r3_log(log_file, "InitScreen hwnd=%p result=%d logical=%dx%d depth=%d\n", static_cast<void*>(window),
               static_cast<int>(result), haveDesc ? desc[0] : -1, haveDesc ? desc[1] : -1, haveDesc ? desc[2] : -1);
        r3_log_flush(log_file);
        char ddraw[MAX_PATH * 3] = "not loaded";
        if (HMODULE dd = GetModuleHandleW(L"ddraw.dll")) {
            wchar_t path[MAX_PATH] = {};
            const DWORD n = GetModuleFileNameW(dd, path, MAX_PATH);
            if (n > 0 && n < MAX_PATH) diag_utf8(path, ddraw, sizeof ddraw);
        }
        r3_log(log_file, "startup DirectDraw=%s screen_object=%p\n", ddraw,
               reinterpret_cast<void*>(static_cast<std::uintptr_t>(result)));
        r3_log_flush(log_file);
    } else {
        game_window = nullptr;
        r3_log(log_file, "startup screen unavailable result=%d win32=%lu\n", static_cast<int>(result),
               static_cast<unsigned long>(error));
        r3_log_flush(log_file);
    }
    SetLastError(error);
    return result;
}

}  // namespace

extern "C" __attribute__((force_align_arg_pointer)) u32 __cdecl hook_init_screen(HWND window, int fullscreen, u32 third, const std::int32_t* desc) {
    const DWORD entry = GetLastError();
    ScreenCall call;
    u32 result = 0;
    if (shim_guard("sgl_InitScreen", [&] { result = screen_setup(window, fullscreen, third, desc, call); }))
        return result;
    // The shim's part failed: the game's call still happens exactly once (windowed, as
    // always), and its result and last error are what the game gets.
    if (!call.done) {
        SetLastError(entry);
        call.result = real_as<u32(__cdecl*)(HWND, int, u32, const std::int32_t*)>(init_screen)(window, 0, third, desc);
        call.error = GetLastError();
    }
    in_screen_init = false;
    SetLastError(call.error);
    return call.result;
}

// ---- scene switch ---------------------------------------------------------------------------

int hd_render_switch_windowed(void* object, HWND window, void* real, bool* reused) {
    // Collects facts about both screen objects and the display mode, and lets
    // scene_switch_reuses_mode decide. Any fact that cannot be read leads to the unmodified real
    // call, so doubt costs the shortcut but never the switch itself.
    const DWORD entry = GetLastError();
    if (reused) *reused = false;
    auto call = [&](void* o) {
        // The checks before this call may have changed the last error, so the game's value is put
        // back immediately before the real function.
        SetLastError(entry);
        return real_as<int(__cdecl*)(void*)>(real)(o);
    };
    const RendererLayout* l = rendererLayout();
    const auto* base = reinterpret_cast<const unsigned char*>(real_renderer);
    if (!attached || !l || !base || !object || !window) return call(object);

    SceneSwitchFacts f;
    f.attached = attached;
    f.have_window = true;
    u32 currentAddress = 0;
    f.have_current = readAt(base + l->screen_object_pointer, &currentAddress) && currentAddress != 0;
    if (!f.have_current) return call(object);
    const auto* current = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(currentAddress));
    auto* next = static_cast<unsigned char*>(object);
    // The current object is just read, while the next one also has its size fields patched below
    // and therefore must be writable.
    f.objects_readable = memory_readable(current, l->object.size) && memory_writable(next, l->object.size);
    if (!f.objects_readable) return call(object);
    f.current = screenObject(current, l->object);
    f.next = screenObject(next, l->object);
    // The layout stores offsets from the module base. Adding the actual load address gives the
    // class pointer an object would hold in this process, wherever the library was loaded.
    f.d3d_class = static_cast<u32>(reinterpret_cast<std::uintptr_t>(base)) + l->d3d_screen_class;
    u32 slot = 0;
    // Confirms that the method slot still points at the expected function, again as base plus
    // offset. A slot that cannot be read counts as not intact.
    f.method_slot_intact = readAt(base + l->d3d_screen_method_slot, &slot) &&
                           slot == static_cast<u32>(reinterpret_cast<std::uintptr_t>(base)) + l->d3d_screen_method;
    f.game_window = static_cast<u32>(reinterpret_cast<std::uintptr_t>(window));
    u32 modeW = 0, modeH = 0, modeD = 0;
    if (!readAt(base + l->scene_switch_byte, &f.switch_byte) || !readAt(base + l->scene_switch_word, &f.switch_word) ||
        !readAt(base + l->display_mode_width, &modeW) || !readAt(base + l->display_mode_height, &modeH) ||
        !readAt(base + l->display_mode_depth, &modeD)) {
        return call(object);
    }
    f.mode_width = static_cast<std::int32_t>(modeW);
    f.mode_height = static_cast<std::int32_t>(modeH);
    f.mode_depth = static_cast<std::int32_t>(modeD);
    RECT rc{};
    if (GetClientRect(window, &rc)) {
        f.client_width = rc.right - rc.left;
        f.client_height = rc.bottom - rc.top;
    }
    if (!scene_switch_reuses_mode(f)) return call(object);

    // For the length of the real call the next object carries the size of the active display mode,
    // so it asks for the mode already in place. In a 1920 x 1080 mode the fields read 1920 and
    // 1080 during the call and 640 and 480 afterwards. The restored values are constants, so this
    // path presumes an object of the logical size.
    auto* width = reinterpret_cast<u32*>(next + l->object.width);
    auto* height = reinterpret_cast<u32*>(next + l->object.height);
    *width = modeW;
    *height = modeH;
    const int result = call(object);
    const DWORD error = GetLastError();
    *width = 640;
    *height = 480;
    if (reused) *reused = true;
    SetLastError(error);
    return result;
}

extern "C" __attribute__((force_align_arg_pointer)) int __cdecl hook_switch_screen(void* object) {
    static unsigned logged = 0;
    bool reused = false;
    const int result = hd_render_switch_windowed(object, game_window, switch_screen, &reused);
    const DWORD error = GetLastError();
    if (reused && logged < 12) {
        ++logged;
        shim_guard("sgl_SwitchActiveScreen", [] { r3_log(log_file, "scene switch reused Direct3D display mode\n"); });
    }
    SetLastError(error);
    return result;
}
