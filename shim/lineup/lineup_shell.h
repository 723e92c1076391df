#pragma once
// The line-up overlay in the running game (Win32 side): on and off with F10, the composed
// HD line-up in a DIB section with its texts drawn by GDI, the drag picture, the pointer
// hand-off onto the game's cards, the deferred update after a release and the present
// epoch. The window procedure and the present step reach it through the seams of
// shim/core/hook_seams.h (lineup_compose, lineup_pointer, lineup_snapshot, ...). Game
// window thread only; only the epoch is touched atomically.
#include "shim/lineup/lineup_core.h"
#include "shim/lineup/lineup_data.h"

#include <cstdint>

// lineup_present: the picture to show for `frame` (1024 x 768): the frame itself, the
// composed line-up or the drag picture.
const std::uint32_t* lineup_present(const std::uint32_t* frame);
// The drag picture while the game drags one of the shown cards, or null.
const std::uint32_t* lu_drag();
// Non-zero when `root` is a line-up screen the game is still working on (it holds the
// mouse itself, or a compatible object lies over it); 0 while the overlay is off, a frame
// is held or the build checks failed.
int lu_transfer(std::uint32_t root);
// Moves a logical pointer position over an HD figure onto the centre of that player's card.
void lu_pointer(std::int32_t& x, std::int32_t& y);
void lineup_tick();

// What a test looks at.
struct LineupState {
    bool on = false;
    std::uint32_t window = 0;  // lu_window
    std::uint32_t epoch = 0;
    unsigned composed = 0;      // line-up pictures composed
    bool timer = false;         // the deferred update runs
    bool duplicate = false;     // lu_duplicate
    int source = -1;            // lu_source
};
LineupState lineup_state();
const std::uint32_t* lineup_shown();

// Tests put their own recorded values, keyboard verdict and game folder in place (null
// restores the build's); the build checks and the files are then taken afresh.
void lineup_use_build(const LuBuildData* data, bool (*keyboard_verified)(), const wchar_t* game_folder);
