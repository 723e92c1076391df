// Stand-ins for the subsystems the intercepted calls hand on to; see hook_seams.h. They
// keep the game's own behaviour: no overrides, no overlay, no navigation. Each stands for
// one function of its subsystem: building the subsystem deletes its stand-ins here and
// nothing else.
#include "shim/core/hook_seams.h"

// Line-up overlay: forgets its per-screen state at each screen set-up.
void lineup_reset_screen() {}
// Line-up overlay: the HD picture with the overlay composed in while it is on.
const std::uint32_t* lineup_compose(const std::uint32_t* picture) { return picture; }
// Line-up overlay: the pointer's position in the logical picture.
void lineup_pointer(std::int32_t, std::int32_t) {}
// Match panel: clears the panel's text at a screen set-up.
void match_clear_text() {}
// Keyboard navigation: attaches to the game window of each screen set-up.
void keyboard_nav_attach(HWND) {}
// Grounds navigation: attaches to the game window of each screen set-up.
void grounds_nav_attach(HWND) {}
