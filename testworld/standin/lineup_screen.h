#pragma once
// The game's team line-up screen as the shim's line-up overlay meets it
// (testworld/standin/lineup_layout.h): the interface objects at the game's addresses, the
// player records and the club record, the screen drawn through the renderer as the game
// draws its 640 x 480 screens, and the player's clicks and drags handled as the game does.
// Plan words (after "screen"):
//   lineup scene       lay out the line-up screen, draw it and present it once; the game's
//                      root and current-screen pointers then name its objects (after "ui"
//                      they replace that scene's)
//   lineup play [MS]   the game's main loop on that screen: window messages dispatched,
//                      the screen redrawn and presented after each change (never from
//                      inside the window procedure), until the window closes or MS ms
//   lineup report      report the slots' players and the screen in front
// What the player does there (logical coordinates, as the game's window receives them):
//   left press on a card, moved more than 3 pixels: the game drags it (the card's copy is
//     the root's front object, the line-up screen holds the capture); released over another
//     card the two players change places ("lineup_swap=FROM,TO", slots), elsewhere the card
//     goes back ("lineup_drop=none"); a press and release without moving selects the card
//     ("lineup_select=SLOT"); after each "lineup_order" lists the slots' player ids
//   right press on a starter card: the player's details popup (class 0x827154,
//     (60,30)-(580,450)); any left press closes a popup ("lineup_popup=closed")
//   the button at (540,440)-(630,470) switches to another screen (class 0x80E500 in front)
//     and back ("lineup_screen=other|lineup")
//   F10 reaching the game: "lineup_f10_to_game=N screen=lineup|other"
//   WM_APP + 0x2C posted to the window: wParam 1 the line-up screen, 2 the other screen, 3
//     the tactics popup (class 0x83349C, parent the line-up screen), 4 the details popup of
//     slot lParam, 5 report the last mouse move the window received ("lineup_pointer=X,Y"),
//     6 the goalkeeper's card at top 250 and back (kKeeperLow), 7 a substitute out of its
//     column and back (kSubstituteOut); "lineup_layout=keeper|substitute moved|back"
// Other report lines: "lineup" (the scene's addresses), "lineup_press", "lineup_drag" (the
// slot a drag started with), "lineup_drag_moves" (moves drawn in a drag), "lineup_frames"
// (screens presented).
#include "testworld/standin/scene.h"

#include <windows.h>

#include <string>

namespace standin_lineup {

using note_fn = void (*)(const std::string& key, const std::string& value);

// One plan word's argument; false (with `why`) when it failed.
bool plan(const std::string& arg, HWND window, const standin_scene::renderer_calls& r, note_fn note,
          std::string& why);

}  // namespace standin_lineup
