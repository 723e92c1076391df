#pragma once
// Display modes and window layout of the game window (Win32 side): reads R3HD.ini, applies
// the layout of the selected mode to the game window, keeps it in place and maps window
// points to logical coordinates. All of it runs on the game's window thread.
#include "shim/core/display_layout.h"

#include <windows.h>

struct r3_log_stream;

struct DisplayState {
    r3_log_stream* display_log = nullptr;
    std::int32_t window_width = 0;
    std::uint32_t selected_mode = display_mode_windowed;
    std::uint32_t pending_mode = 0;
    HWND attached_window = nullptr;
    bool applying = false;
    std::int32_t desired_width = 0;
    std::int32_t desired_height = 0;
    DWORD desired_exstyle = 0;
    RECT desired_rect{};
    std::uint32_t desired_mode = display_mode_windowed;
    std::uint32_t repair_logs = 0;
};

// The process-wide display state (read by the frame pipeline and the window procedure).
DisplayState& display_state();

// Reads R3HD.ini beside the game executable once at start-up.
void display_init(r3_log_stream* detail_log);
// The same for a given file (the start-up passes the executable's folder).
void display_load_config(const wchar_t* ini_path, r3_log_stream* detail_log);

bool display_get_window_layout(HWND window, DisplayLayout* out);
// The display-rectangle provider of the frame pipeline.
bool display_get_rects(HWND window, RECT* client, RECT* picture);
bool display_map_window_client(HWND window, std::int32_t x, std::int32_t y, std::int32_t* out_x, std::int32_t* out_y);

// Applies the layout of `selected_mode` to the window; false when nothing was applied.
bool apply_window(HWND window);
void display_attach(HWND window);
// True when the layout had been changed from outside and was put back.
bool display_ensure_window(HWND window);
bool display_toggle(HWND window);
bool display_defer_fullscreen();
bool display_apply_pending(HWND window);
void display_window_message(HWND window, UINT message);
