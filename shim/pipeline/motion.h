#pragma once
// Drag smoothing (Win32 side): which slider of the game is being dragged, read from the
// game's user-interface objects; the 12 ms thread timer that shows a held-back present;
// the present step's decision for a partial update. Game window thread; `motion_width`
// and `motion_pending` are atomic because the present step and the timer read them in
// between the window procedure's writes.
#include "shim/pipeline/motion_rules.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

extern std::atomic<std::uint32_t> motion_width;    // logical width of the dragged slider, 0 none
extern std::atomic<std::uint32_t> motion_pending;  // a skipped output waits to be shown
extern std::uint32_t motion_since;                 // tick count of the skipped output
extern UINT_PTR motion_timer;                      // the thread timer, 0 none

// The width of the slider being dragged (159 or 236), or 0. Reads the game's objects at
// the supported build's addresses; a failed read gives 0.
std::uint32_t native_motion();
// A mouse move with exactly the left button held on the game window: starts the timer for
// a recognised slider and records its width (0 when no timer runs). The game's objects are
// read at the first such move of a press; the presentation's conditions on every move.
void motion_drag_move();
// Any other mouse move, a press or release of the left button, lost focus or a cancelled
// mode: no slider is dragged, and the next drag reads the game's objects afresh.
void motion_drag_end();
void CALLBACK motion_tick(HWND window, UINT message, UINT_PTR id, DWORD time);

// Whether the left mouse button is held (GetAsyncKeyState, unless a test sets a reader;
// null restores it).
bool motion_left_held();
void motion_set_button_reader(bool (*held)());

// The present step's decision for a partial HD update of `next` over `shown`: `present`
// unless the left button is held, nothing is pending and a slider is being dragged.
MotionOutput motion_present_decision(const std::uint32_t* next, const std::uint32_t* shown, const PresentRect* rects,
                                     unsigned count);
// A present's output (its one rectangle) was held back: the timer shows it. The first 16
// are a detail-log line, and so are the first 16 shown by the timer.
void motion_deferred(std::uint32_t now, std::uint32_t present, const PresentRect& rect);
