// The shim's window procedure on the game window. In this order: F10 for the line-up
// overlay, the first-frame message that applies a deferred full-screen mode, F11 and
// Alt+Enter for the display mode, the held picture while a new scene is set up, the
// comfort modules, the logical size on WM_SIZE, the mouse wheel, the mapping of mouse
// positions from the scaled window to the game's 640 x 480, performance lines, slider drag
// detection, the game's own procedure, and the repaint with the HD picture afterwards.
#include "shim/core/display.h"
#include "shim/core/entry_guard.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/core/window_subclass.h"
#include "shim/diag/detail_log.h"
#include "shim/pipeline/motion.h"
#include "shim/pipeline/overlay_calls.h"
#include "shim/pipeline/present.h"
#include "shim/pipeline/present_draw.h"

namespace {

constexpr OverlayCalls own_overlay{lineup_snapshot,        lineup_toggle,          lineup_is_on,
                                   lineup_has_window,      lineup_build_supported, lineup_transfer_window,
                                   lineup_pointer,         lineup_defer,           lineup_timer_stop,
                                   lineup_switch_off};
const OverlayCalls* overlay_calls = &own_overlay;

// The current F10 press was taken by the shim: its repeats and its release are too.
bool lineup_claimed = false;
unsigned perf_input_sequence = 0;

constexpr LPARAM alt_context = LPARAM(1) << 29;
constexpr LPARAM previous_down = LPARAM(1) << 30;

bool is_key_message(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }
bool is_key_down(UINT m) { return m == WM_KEYDOWN || m == WM_SYSKEYDOWN; }

// Button-down and double-click messages (left, right, middle, extra): the clicks that an
// out-of-picture position must not give the game.
bool is_button_down(UINT m) {
    switch (m) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

LPARAM logical_lparam(std::int32_t x, std::int32_t y) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(x) & 0xFFFFu) | ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16));
}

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

void check_window_size() {
    if (check_window) reinterpret_cast<void(__cdecl*)()>(check_window)();
}

// The message handed on to the game's own procedure, so that the guard can tell whether
// it still has to be.
struct Passed {
    bool done = false;
    LRESULT result = 0;
};

// Each subclassed window's messages go on to that window's own procedure. The shim's
// procedure was installed with SetWindowLongPtrW, so Windows hands it the messages in
// their wide form, and the game's procedure must be called with CallWindowProcW: the
// procedure value recorded then is one that converts back to the ANSI form the game's
// window expects. CallWindowProcA would give an ANSI procedure the wide texts unconverted.
LRESULT call_game(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const WNDPROC own = subclass_original(window);
    return own ? CallWindowProcW(own, window, message, wparam, lparam) : DefWindowProcW(window, message, wparam, lparam);
}

// Step 1: F10 on the game window, without Alt. True when the message is swallowed.
bool lineup_key(UINT message, LPARAM lparam) {
    if (!is_key_down(message)) {
        const bool swallow = lineup_claimed;
        lineup_claimed = false;
        return swallow;
    }
    if (lparam & previous_down) return lineup_claimed;
    const bool ready = !holding_frame && presenting.load() == 0 && !present_native_committed() && !in_screen_init &&
                       frame_valid && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0;
    const OverlayCalls& o = overlay();
    lineup_claimed = ready && o.snapshot() != 0;
    if (!lineup_claimed) return false;
    o.timer_stop();
    o.toggle();
    repaint_committed();
    return true;
}

// Step 3: F11 or Alt+Enter. Always consumed; a first key-down outside a set-up, a present
// and a hold toggles the display mode.
void display_key(HWND window, UINT message, LPARAM lparam) {
    if (!is_key_down(message) || (lparam & previous_down)) return;
    if (in_screen_init || presenting.load() != 0 || holding_frame) return;
    if (display_toggle(window)) {
        check_window_size();
        repaint_committed();
    }
}

// Step 7: the client position mapped to the logical picture. False when the message is
// consumed (a click outside the picture).
bool map_mouse(HWND window, UINT message, WPARAM wparam, LPARAM& lparam) {
    std::int32_t x = -1, y = -1;
    const bool inside = display_map_window_client(window, static_cast<short>(LOWORD(lparam)),
                                                  static_cast<short>(HIWORD(lparam)), &x, &y);
    if (!inside && is_button_down(message)) return false;
    if (inside && !present_native_committed() && !holding_frame && window == game_window) {
        const OverlayCalls& o = overlay();
        const bool dragging = message == WM_MOUSEMOVE && (wparam & MK_LBUTTON) && o.has_window();
        if (!dragging || o.transfer() == 0) o.pointer(x, y);
    }
    lparam = logical_lparam(x, y);
    return true;
}

LRESULT window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, Passed& passed) {
    const bool game = window == game_window;

    // 1. F10.
    if (game && wparam == VK_F10 && is_key_message(message) && !(lparam & alt_context) &&
        lineup_key(message, lparam))
        return 0;

    // 2. The first frame was shown: a deferred full-screen mode applies now.
    if (startup_message != 0 && message == startup_message && game) {
        if (presenting.load() != 0 || in_screen_init || holding_frame || IsIconic(window)) {
            queue_fullscreen = true;  // the next present posts it again
        } else if ((frame_valid || !attached) && display_apply_pending(window)) {
            // Without HD frames (the shim off) the first native frame counts as the first.
            check_window_size();
            repaint_committed();
            r3_log(log_file, "startup fullscreen after first frame\n");
            r3_log_flush(log_file);
        }
        return 0;
    }

    // 3. F11, Alt+Enter.
    if (game && ((wparam == VK_F11 && (message == WM_KEYDOWN || message == WM_KEYUP)) ||
                 (wparam == VK_RETURN && (lparam & alt_context) && (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)))) {
        display_key(window, message, lparam);
        return 0;
    }

    // 4. A held frame paints itself; the game does not see the message.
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

    // 5. The comfort modules see every other message; the game always sees its logical size.
    portrait_override_refresh();
    display_window_message(window, message);
    keyboard_nav_window_message(window, message, wparam);
    grounds_nav_window_message(window, message, wparam);
    if (game && message == WM_SIZE && render_size && wparam != SIZE_MINIMIZED)
        lparam = static_cast<LPARAM>(render_size);

    // 6. The mouse wheel.
    if (mouse_wheel_handle(window, message, wparam, lparam)) return 0;

    // 7. Mouse positions.
    if (message >= WM_MOUSEFIRST && message <= 0x20D && message != WM_MOUSEWHEEL &&
        !map_mouse(window, message, wparam, lparam))
        return 0;

    // 8. Performance: a click's release and a key press number an input.
    const unsigned input_before = perf_active_input;
    const bool measured = perf_enabled && (message == WM_LBUTTONUP || message == WM_KEYDOWN);
    if (measured) perf_active_input = ++perf_input_sequence;

    // 9. Slider drags.
    if (message == WM_MOUSEMOVE) {
        if (game && wparam == MK_LBUTTON) motion_drag_move();
        else motion_drag_end();
    } else if (message == WM_KILLFOCUS || message == WM_CANCELMODE || message == WM_LBUTTONUP ||
               message == WM_LBUTTONDOWN) {
        motion_drag_end();
    }

    // 10. The game's procedure.
    const double started = measured ? perf_now() : 0.0;
    const LRESULT result = call_game(window, message, wparam, lparam);
    const double handler_ms = measured ? perf_now() - started : 0.0;
    passed = {true, result};

    // 11. After it.
    const DWORD error = GetLastError();
    if (message == WM_NCDESTROY) subclass_forget(window);
    const bool display_change = message == WM_DISPLAYCHANGE || message == WM_EXITSIZEMOVE;
    if (game && (message == WM_PAINT || display_change)) {
        // After the game painted, or the layout changed, the window shows the last picture again.
        if (message == WM_PAINT) present_count_paint_event();
        repaint_committed();
    }
    if (game && overlay().on() &&
        (message == WM_KEYUP || message == WM_SYSKEYUP || message == WM_LBUTTONUP || message == WM_RBUTTONUP))
        overlay().defer(window);
    if (game && message == WM_DESTROY) {
        present_clear_motion();
        motion_timer_stop();
        overlay().timer_stop();
        overlay().switch_off();
    }

    // 12. The performance line.
    if (measured && perf_records < perf_record_limit) {
        ++perf_records;
        r3_log(log_file, "perf input=%u message=%u handler_ms=%.3f\n", perf_active_input, message, handler_ms);
    }
    perf_active_input = input_before;
    SetLastError(error);
    return result;
}

}  // namespace

const OverlayCalls& overlay() { return *overlay_calls; }
void overlay_set_calls(const OverlayCalls* calls) { overlay_calls = calls ? calls : &own_overlay; }

LRESULT CALLBACK hd_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Passed passed;
    LRESULT result = 0;
    if (shim_guard("hd_wndproc", [&] { result = window_message(window, message, wparam, lparam, passed); }))
        return result;
    // The shim's part failed: the message still reaches the game's procedure, once.
    if (passed.done) return passed.result;
    const LRESULT own_result = call_game(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) subclass_forget(window);
    return own_result;
}
