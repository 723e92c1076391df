#pragma once
// The game's dialogs and its club grounds map as the shim's keyboard and grounds
// navigation meet them (nav_layout.h), built on the user interface of ui_world.h. Plan
// words (after "ui"; "nav imports" before "screen"):
//   nav imports    the game's import slots of ScreenToClient and GetAsyncKeyState hold the
//                  real functions, as the loader would leave them
//   nav scene      the scenes below, the buttons dialog first in front
// The player switches scenes by posting WM_APP + 0x2B to the game window with wParam
// 1 buttons dialog, 2 dialog with two confirm buttons, 3 toolbar dialog, 4 grounds map,
// 5 the main screen with the combo box's drop-down list open (a click outside the list,
// WM_LBUTTONDOWN with lParam -1, closes it: "dropdown=closed").
//
// Report lines: "nav_scene" (the scene in front), "dialog" ("confirmed"/"cancelled" when a
// button's command arrives; the dialog closes), "toolbar" ("continue"), "enter_to_game",
// "escape_to_game", "arrows_to_game", "letters_to_game" (key-downs the game's window saw),
// "map_x", "map_y" (the map's scroll position, 0..4000, moving 8 per poll and direction),
// "map_left", "map_right", "map_up", "map_down" (polls that scrolled), "minimap_click"
// (the point the game's minimap conversion gave, "x,y"), and "minimap_target" (the map
// position a click inside the minimap chose), "map_poll_us" (what one round of the four
// polls cost, mean in microseconds, every 32 rounds).
#include "testworld/standin/ui_world.h"

#include <windows.h>

#include <string>

namespace standin_nav {

// One plan word's argument; false (with `why`) when it failed.
bool plan(const std::string& arg, HWND window, standin_ui::note_fn note, std::string& why);

}  // namespace standin_nav
