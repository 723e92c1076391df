#pragma once
// The game's slider drag, for the shim's drag smoothing: the user-interface objects of a
// screen whose 159-pixel slider holds the mouse, at the game's addresses, while the player
// drags its thumb with the left button held.
#include "testworld/standin/scene.h"

#include <windows.h>

#include <string>

namespace standin_scene {

// The slider strip the game redraws on each move (logical pixels): 125 x 32, 200 x 51 in
// HD; and a wider redraw (250 x 32, 400 x 51 in HD) that is no slider strip.
constexpr int slider_strip_left = 100, slider_strip_top = 200, slider_strip_width = 125, slider_strip_height = 32;
constexpr int slider_wide_top = 260, slider_wide_width = 250;

// Lays out the objects (root at 0x1C6BF34, current screen at 0x1C6BF4C, their front
// children with the 159-pixel slider's class words), presses the left button over the
// window's client area, moves it `moves` times and redraws and copies the strip after each
// move, then redraws the wider area once, releases the button and puts the two pointers
// back. Each move and present is a "slider" line through `note`. False (with `why`) when
// the game's image is not there to write the pointers into, or a renderer call failed.
bool drag_slider(const renderer_calls& r, HWND window, unsigned moves,
                 void (*note)(const std::string& key, const std::string& value), std::string& why);

}  // namespace standin_scene
