#pragma once
// What the window procedure and the drag detection ask the line-up overlay, as one table:
// the overlay's own functions (hook_seams.h) unless a test puts a table of its own in
// place, so that F10's claim and the pointer hand-off can be seen with an overlay that
// accepts. Game window thread only.
#include <windows.h>

#include <cstdint>

struct OverlayCalls {
    int (*snapshot)();                           // the current screen is the line-up screen (snapshot taken)
    void (*toggle)();                            // lineup_on switched over
    bool (*on)();                                // lineup_on
    bool (*has_window)();                        // a composed line-up picture exists (lu_window)
    bool (*supported)();                         // the overlay's build checks passed
    int (*transfer)();                           // the game still works on the composed line-up
    void (*pointer)(std::int32_t& x, std::int32_t& y);  // pointer tracking (may move the point)
    void (*defer)(HWND window);                  // the deferred update after a release
    void (*timer_stop)();                        // kills the deferred-update timer
    void (*switch_off)();                        // lineup_on = false
};

const OverlayCalls& overlay();
// Null puts the overlay's own functions back.
void overlay_set_calls(const OverlayCalls* calls);
