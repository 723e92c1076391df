#pragma once
// The club grounds map: arrows and W A S D scroll it, the pointer resting within 16
// logical pixels of the map's edge scrolls it, and minimap clicks land where they should in
// the scaled window. The module answers the game's own key polls (its import of
// GetAsyncKeyState) and minimap conversion (its import of ScreenToClient) for the map,
// and takes the map's keys from the message queue so that the game does not see them twice.
#include "shim/comfort/grounds_nav_core.h"

#include <windows.h>

#include <cstdint>

struct r3_log_stream;

void grounds_nav_init(r3_log_stream* log);
void grounds_nav_attach(HWND window);
void grounds_nav_window_message(HWND window, UINT message, WPARAM wparam);
void grounds_nav_shutdown();

// The grounds map as the game's objects show it, once the window and the keyboard were
// found right: the grounds root when the map is interactive, else 0 with the rejection in
// `reason`. With `logical` (the pointer in logical coordinates, or nullptr) the edge band's
// directions go to `edge`.
struct GroundsNavPoint {
    std::int32_t x = -1, y = -1;
};
std::uint32_t grounds_nav_map_root(const GroundsNavPoint* logical, unsigned* edge, const char** reason);
