// Stand-ins for the subsystems the intercepted calls hand on to; see hook_seams.h. They
// keep the game's own behaviour: no overrides, no overlay, no navigation. Each stands for
// one function of its subsystem: building the subsystem deletes its stand-ins here and
// nothing else.
#include "shim/core/hook_seams.h"

// Font overrides: installs the HD font of a font texture the game loads (1 when done).
int font_override_texture(const char*, std::uint32_t) { return 0; }
// Portrait overrides: applies the face fix when it is armed (1 when applied).
int portrait_override_refresh() { return 0; }
// Line-up overlay: forgets its per-screen state at each screen set-up.
void lineup_reset_screen() {}
// Line-up overlay: the HD picture with the overlay composed in while it is on.
const std::uint32_t* lineup_compose(const std::uint32_t* picture) { return picture; }
// Line-up overlay: the pointer's position in the logical picture.
void lineup_pointer(std::int32_t, std::int32_t) {}
// Match panel: clears the panel's text at a screen set-up.
void match_clear_text() {}
