#pragma once
// The independent render size as the redirected GetClientRect answers it to the renderer's
// two client queries, and whether that redirection is installed. Part of the window and
// screen state (defined in shim/core/screen_state.cpp, set by the screen calls); used on
// the game's window thread.
#include <windows.h>

#include <cstdint>

extern std::uint32_t render_size; // 0, or height * 65536 + width of the independent render size
extern HWND render_window;
extern std::int32_t render_width;
extern std::int32_t render_height;
extern bool client_attached;      // the renderer's GetClientRect import is redirected
