// The shim's window procedure on the game window, as far as the presentation needs it: the
// first-frame message that applies a deferred full-screen mode, the held picture on
// WM_PAINT while a new scene is set up, the display messages, and the repaint with the HD
// picture after the game painted or the layout changed.
#include "shim/core/display.h"
#include "shim/core/entry_guard.h"
#include "shim/core/hook_seams.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/core/window_subclass.h"
#include "shim/diag/detail_log.h"
#include "shim/pipeline/present.h"
#include "shim/pipeline/present_draw.h"

namespace {

// The held picture into the context the message brings (WM_PAINT's BeginPaint context or
// WM_ERASEBKGND's).
bool draw_held(HWND window, HDC dc) {
    const NativePicture& c = present_committed();
    const bool native = present_native_committed() && c.pixels && c.width && c.height;
    const std::uint32_t* pixels = native ? c.pixels : lineup_compose(present_frame());
    if (!pixels) return false;
    const std::uint32_t w = native ? c.width : hd_frame_width, h = native ? c.height : hd_frame_height;
    return hd_render_draw_frame_dc(window, dc, pixels, w, h, w * 4, false) == 0;
}

// The message handed on to the game's own procedure, so that the guard can tell whether
// it still has to be.
struct Passed {
    bool done = false;
    LRESULT result = 0;
};

LRESULT window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, Passed& passed) {
    const bool game = window == game_window;
    if (startup_message != 0 && message == startup_message) {
        if (presenting.load() != 0 || in_screen_init || holding_frame || IsIconic(window)) {
            queue_fullscreen = true;  // the next present posts it again
        } else if ((frame_valid || !attached) && display_apply_pending(window)) {
            // Without HD frames (the shim off) the first native frame counts as the first.
            if (check_window) reinterpret_cast<void(__cdecl*)()>(check_window)();
            repaint_committed();
            r3_log(log_file, "startup fullscreen after first frame\n");
            r3_log_flush(log_file);
        }
        return 0;
    }
    if (game && holding_frame && message == WM_PAINT) {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(window, &ps)) {
            draw_held(window, dc);
            EndPaint(window, &ps);
        }
        return 0;
    }
    if (game && holding_frame && message == WM_ERASEBKGND && wparam)
        return draw_held(window, reinterpret_cast<HDC>(wparam)) ? 1 : 0;
    keyboard_nav_window_message(window, message, wparam);
    grounds_nav_window_message(window, message, wparam);
    const bool display_change = message == WM_DISPLAYCHANGE || message == WM_EXITSIZEMOVE;
    if (display_change) display_window_message(window, message);
    // Each subclassed window's messages go on to that window's own procedure.
    const WNDPROC own = subclass_original(window);
    const LRESULT result = own ? CallWindowProcW(own, window, message, wparam, lparam)
                               : DefWindowProcW(window, message, wparam, lparam);
    passed = {true, result};
    if (message == WM_NCDESTROY) subclass_forget(window);
    if (game && (message == WM_PAINT || display_change)) {
        // After the game painted, or the layout changed, the window shows the last picture again.
        const DWORD error = GetLastError();
        if (message == WM_PAINT) present_count_paint_event();
        repaint_committed();
        SetLastError(error);
    }
    return result;
}

}  // namespace

LRESULT CALLBACK hd_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Passed passed;
    LRESULT result = 0;
    if (shim_guard("hd_wndproc", [&] { result = window_message(window, message, wparam, lparam, passed); }))
        return result;
    // The shim's part failed: the message still reaches the game's procedure, once.
    if (passed.done) return passed.result;
    const WNDPROC own = subclass_original(window);
    const LRESULT own_result = own ? CallWindowProcW(own, window, message, wparam, lparam)
                                   : DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) subclass_forget(window);
    return own_result;
}
