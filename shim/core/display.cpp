/*
 * Sets and maintains the mode, style and position of the game window. The configuration chooses a
 * mode, apply_window puts it on the window and records what Windows really granted, and
 * display_ensure_window later compares the window with that record, adopting a move or restoring
 * the layout. These steps share one DisplayState, and the repair, toggle and pending calls act
 * only on the window that display_attach stored there. The layout queries work from the current
 * client size and selected mode on each call, so they need no update after a resize.
 */
#include "shim/core/display.h"

#include "shim/diag/detail_log.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

DisplayState g_display;

// Layout lines matter most right before a crash in a new mode: flushed at once.
__attribute__((format(printf, 1, 2))) void displayLog(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // A negative result is a formatting error and drops the line. A text too long for the buffer
    // is cut at 2047 characters and still logged.
    if (n < 0) return;
    // The finished text goes through "%s", since it may contain a percent sign from the
    // configuration file.
    r3_log(g_display.display_log, "%s", line);
    r3_log_flush(g_display.display_log);
}

std::string utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the closing zero: "abc" gives 4, and the string is cut back to 3 below. 1
    // is an empty text and 0 a failure; both return an empty string.
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

DisplayRect toDisplay(const RECT& r) {
    return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top), static_cast<std::int32_t>(r.right),
            static_cast<std::int32_t>(r.bottom)};
}
RECT toRect(const DisplayRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Guards the layout against re-entry through the messages that style and position changes
// send to the window procedure.
class Applying {
public:
    // The flag is not a counter: the destructor clears it outright. A guard may therefore be made
    // only after checking that applying is false, as both users do.
    Applying() { g_display.applying = true; }
    ~Applying() { g_display.applying = false; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;
};

// SWP_FRAMECHANGED makes a style set just before take effect on the frame. SWP_NOSENDCHANGING
// keeps WM_WINDOWPOSCHANGING from being sent, so the window procedure cannot alter the requested
// bounds.
constexpr UINT kPlaceFlags = SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSENDCHANGING | SWP_FRAMECHANGED;

bool clientSize(HWND window, std::int32_t* w, std::int32_t* h) {
    RECT rc{};
    if (!GetClientRect(window, &rc)) return false;
    *w = static_cast<std::int32_t>(rc.right - rc.left);
    *h = static_cast<std::int32_t>(rc.bottom - rc.top);
    return true;
}

}  // namespace

DisplayState& display_state() { return g_display; }

void display_load_config(const wchar_t* ini_path, r3_log_stream* detail_log) {
    g_display.display_log = detail_log;
    // The profile-string functions read ANSI and UTF-16 files alike.
    wchar_t mode[64] = {};
    // The empty default lets a missing key be told from a written one; both a missing and an empty
    // value end up as windowed.
    GetPrivateProfileStringW(L"Display", L"Mode", L"", mode, 64, ini_path);
    const UINT width = GetPrivateProfileIntW(L"Display", L"WindowWidth", 0, ini_path);
    g_display.window_width = display_accept_window_width(static_cast<INT>(width));
    const std::string value = utf8(mode);
    g_display.selected_mode = display_parse_mode(value.empty() ? std::string_view("windowed") : std::string_view(value));
    displayLog("display mode=%s config=%s\n", display_mode_name(g_display.selected_mode),
               value.empty() ? "missing/default" : value.c_str());
}

void display_init(r3_log_stream* detail_log) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    static const wchar_t kName[] = L"R3HD.ini";
    // A length of MAX_PATH means that the path was cut off, so it is refused like a failure.
    wchar_t* slash = (n > 0 && n < MAX_PATH) ? std::wcsrchr(path, L'\\') : nullptr;
    // Room is what remains after the last backslash: for C:\Game\game.exe that is 260 - 8 = 252
    // characters. The file name needs 9 with its closing zero.
    const std::size_t room = slash ? static_cast<std::size_t>(MAX_PATH - (slash + 1 - path)) : 0;
    if (!slash || room < sizeof kName / sizeof kName[0]) {
        // No usable path: the defaults, said as such in the log.
        g_display.display_log = detail_log;
        g_display.window_width = 0;
        g_display.selected_mode = display_mode_windowed;
        displayLog("display mode=%s config=%s\n", "windowed", "missing/default");
        return;
    }
    std::wcscpy(slash + 1, kName);
    display_load_config(path, detail_log);
}

bool display_get_window_layout(HWND window, DisplayLayout* out) {
    std::int32_t w = 0, h = 0;
    if (!window || !clientSize(window, &w, &h)) {
        // The output is cleared so that a caller who ignores the result does not use an old
        // layout.
        if (out) *out = DisplayLayout{};
        return false;
    }
    return display_calculate(g_display.selected_mode, w, h, out);
}

bool display_get_rects(HWND window, RECT* client, RECT* picture) {
    DisplayLayout layout;
    if (!display_get_window_layout(window, &layout)) return false;
    if (client) *client = toRect(display_client_rect(layout));
    if (picture) *picture = toRect(display_picture_rect(layout));
    return true;
}

bool display_map_window_client(HWND window, std::int32_t x, std::int32_t y, std::int32_t* out_x, std::int32_t* out_y) {
    DisplayLayout layout;
    const bool have = display_get_window_layout(window, &layout);
    return display_map_client(have ? &layout : nullptr, x, y, out_x, out_y);
}

bool apply_window(HWND window) {
    // Style and position changes send messages that can lead back here through
    // display_window_message; the flag stops that inner call.
    if (!window || g_display.applying) return false;
    Applying guard;
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;

    // One copy serves the whole call, so that style, placement and the recorded mode agree.
    const std::uint32_t mode = g_display.selected_mode;
    const DWORD current = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const DWORD style = display_window_style(current, mode);
    RECT target = info.rcMonitor;
    if (!display_is_fullscreen(mode)) {
        // Measures the frame around a 1024 x 768 client area. If the result is 1040 x 807, the
        // borders take 16 and 39, which the placement must fit into the work area as well.
        RECT frame{0, 0, 1024, 768};
        if (!AdjustWindowRectEx(&frame, style, FALSE, 0)) return false;
        DisplayWindowed placed;
        if (!display_windowed_placement(g_display.window_width, toDisplay(info.rcWork),
                                        static_cast<std::int32_t>((frame.right - frame.left) - 1024),
                                        static_cast<std::int32_t>((frame.bottom - frame.top) - 768), &placed)) {
            return false;
        }
        target = toRect(placed.window);
    }
    // Failures up to here leave the window untouched. The style goes first because the position
    // call then computes the client area with the new frame.
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));
    SetWindowLongW(window, GWL_EXSTYLE, 0);
    SetWindowPos(window, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 kPlaceFlags);
    displayLog("display window=%p bounds=%ld,%ld %ldx%ld mode=%d\n", static_cast<void*>(window), target.left,
               target.top, target.right - target.left, target.bottom - target.top, static_cast<int>(mode));

    std::int32_t w = 0, h = 0;
    RECT placedRect{};
    // The sizes are read back, since Windows may grant something other than the target. Recording
    // the target instead would make display_ensure_window see a difference that no repair could
    // remove.
    if (!clientSize(window, &w, &h) || !GetWindowRect(window, &placedRect)) return false;
    g_display.desired_width = w;
    g_display.desired_height = h;
    g_display.desired_rect = placedRect;
    g_display.desired_exstyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    g_display.desired_mode = mode;
    return true;
}

void display_attach(HWND window) {
    // The same window in the same mode is only checked, which keeps a position the player moved it
    // to; apply_window would place it afresh.
    if (window && window == g_display.attached_window && g_display.desired_width != 0 &&
        g_display.desired_mode == g_display.selected_mode) {
        display_ensure_window(window);
        return;
    }
    g_display.attached_window = window;
    // A width of 0 means that no layout is recorded. If apply_window fails, display_ensure_window
    // then stays idle instead of restoring the layout of an earlier window.
    g_display.desired_width = 0;
    g_display.desired_height = 0;
    g_display.repair_logs = 0;
    apply_window(window);
}

bool display_ensure_window(HWND window) {
    // A minimised window is left alone, because its client size says nothing about the layout.
    if (!window || window != g_display.attached_window || g_display.applying || g_display.desired_width == 0 ||
        IsIconic(window)) {
        return false;
    }
    DisplayFound found;
    RECT rc{};
    if (!clientSize(window, &found.client_width, &found.client_height) || !GetWindowRect(window, &rc)) return false;
    found.style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    found.exstyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    found.window = toDisplay(rc);
    const DisplayDesired desired{g_display.desired_mode, g_display.desired_exstyle, g_display.desired_width,
                                 g_display.desired_height, toDisplay(g_display.desired_rect)};
    switch (display_check_layout(found, desired)) {
    case DisplayCheck::holds: return false;
    // The new position becomes the one that a later repair returns to. The window itself was not
    // changed, hence false.
    case DisplayCheck::moved: g_display.desired_rect = rc; return false;
    case DisplayCheck::repair: break;
    }
    {
        Applying guard;
        const RECT& back = g_display.desired_rect;
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(display_window_style(found.style, desired.mode)));
        SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(g_display.desired_exstyle));
        SetWindowPos(window, nullptr, back.left, back.top, back.right - back.left, back.bottom - back.top, kPlaceFlags);
    }
    // Limits the log to 16 lines for each attachment; the repairs themselves go on.
    if (g_display.repair_logs < 16) {
        ++g_display.repair_logs;
        displayLog("display repaired native reset client=%ldx%ld expected=%dx%d style=%08lx mode=%d\n",
                   static_cast<long>(found.client_width), static_cast<long>(found.client_height),
                   static_cast<int>(g_display.desired_width), static_cast<int>(g_display.desired_height),
                   static_cast<unsigned long>(found.style), static_cast<int>(desired.mode));
    }
    return true;
}

bool display_toggle(HWND window) {
    if (!window || window != g_display.attached_window || g_display.applying || IsIconic(window)) return false;
    // Cancels a deferred fullscreen mode, which display_apply_pending would otherwise put over the
    // choice made here.
    g_display.pending_mode = 0;
    // Every mode but windowed leads to windowed, and windowed leads to 4:3 fullscreen whatever the
    // configuration named.
    g_display.selected_mode = g_display.selected_mode == display_mode_windowed ? display_mode_fullscreen_4_3
                                                                               : display_mode_windowed;
    apply_window(window);
    InvalidateRect(window, nullptr, FALSE);
    return true;
}

bool display_defer_fullscreen() {
    if (!display_is_fullscreen(g_display.selected_mode)) return false;
    // Only the state changes here, not the window: the next apply_window uses windowed mode, and
    // display_apply_pending brings the stored mode back.
    g_display.pending_mode = g_display.selected_mode;
    g_display.selected_mode = display_mode_windowed;
    return true;
}

bool display_apply_pending(HWND window) {
    if (!window || window != g_display.attached_window || g_display.applying || IsIconic(window) ||
        g_display.pending_mode == 0) {
        return false;
    }
    // Clearing the pending mode makes this work once; a second call finds 0 and returns false.
    g_display.selected_mode = g_display.pending_mode;
    g_display.pending_mode = 0;
    apply_window(window);
    InvalidateRect(window, nullptr, FALSE);
    return true;
}

void display_window_message(HWND window, UINT message) {
    if (!window || window != g_display.attached_window) return;
    // A display change can alter the monitor's bounds, so the placement is computed anew. The end
    // of a drag needs just the check, which adopts the new position.
    if (message == WM_DISPLAYCHANGE) {
        apply_window(window);
    } else if (message == WM_EXITSIZEMOVE) {
        display_ensure_window(window);
    }
}
