// Stand-ins for the subsystems the intercepted calls hand on to; see hook_seams.h. They
// keep the game's own behaviour: the native picture is presented as the renderer made it.
#include "shim/core/hook_seams.h"

#include "shim/core/display.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/diag/detail_log.h"

// The present step keeps the layout and, after the first presented frame, posts the
// first-frame message that applies a deferred full-screen mode.
int present_and_paint(const char*, present_fn real, bool) {
    const DWORD entry = GetLastError();
    if (game_window && display_ensure_window(game_window) && check_window) {
        reinterpret_cast<void(__cdecl*)()>(check_window)();
    }
    SetLastError(entry);
    const int result = real();
    const DWORD after = GetLastError();
    if (result && queue_fullscreen && game_window && !IsIconic(game_window) &&
        PostMessageW(game_window, startup_message, 0, 0)) {
        queue_fullscreen = false;
    }
    SetLastError(after);
    return result;
}

bool show_held_frame() { return false; }

// Without HD frames there is no frame to wait for: the first presented native frame
// counts as the first frame.
LRESULT CALLBACK hd_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (startup_message != 0 && message == startup_message) {
        if (in_screen_init || holding_frame || IsIconic(window)) {
            queue_fullscreen = true;  // the next present posts it again
        } else if (display_apply_pending(window)) {
            if (check_window) reinterpret_cast<void(__cdecl*)()>(check_window)();
            r3_log(log_file, "startup fullscreen after first frame\n");
            r3_log_flush(log_file);
        }
        return 0;
    }
    if (message == WM_DISPLAYCHANGE || message == WM_EXITSIZEMOVE) display_window_message(window, message);
    return original_wndproc ? CallWindowProcW(original_wndproc, window, message, wparam, lparam)
                            : DefWindowProcW(window, message, wparam, lparam);
}

void present_clear_plain_synced() {}
bool present_native_committed() { return false; }
int font_override_texture(const char*, std::uint32_t) { return 0; }
int sprite_override_texture(const char*, std::uint32_t) { return 0; }
int portrait_override_refresh() { return 0; }
void lineup_reset_screen() {}
void lineup_pointer(std::int32_t, std::int32_t) {}
void match_clear_text() {}
void keyboard_nav_attach(HWND) {}
void grounds_nav_attach(HWND) {}
