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
// Line-up overlay: no snapshot, so F10 goes on to the game.
int lineup_snapshot() { return 0; }
// Line-up overlay: switches its on flag (never reached while no snapshot is taken).
void lineup_toggle() {}
// Line-up overlay: off.
bool lineup_is_on() { return false; }
// Line-up overlay: no composed picture.
bool lineup_has_window() { return false; }
// Line-up overlay's build checks. Drag smoothing asks them too; until the overlay proves
// the build, the slider recognition's own exact reads of the game's objects stand alone
// (it only reads, through the proved reader, and only delays a repaint).
bool lineup_build_supported() { return true; }
// Line-up overlay: the game is not working on a composed line-up.
int lineup_transfer_window() { return 0; }
// Line-up overlay: the deferred update after a key or button release.
void lineup_defer(HWND) {}
// Line-up overlay: switched off when the game window goes.
void lineup_switch_off() {}
