// Stand-ins for the subsystems the intercepted calls hand on to; see hook_seams.h. They
// keep the game's own behaviour: no overrides, no overlay, no navigation.
#include "shim/core/hook_seams.h"

int font_override_texture(const char*, std::uint32_t) { return 0; }
int sprite_override_texture(const char*, std::uint32_t) { return 0; }
int portrait_override_refresh() { return 0; }
void lineup_reset_screen() {}
const std::uint32_t* lineup_compose(const std::uint32_t* picture) { return picture; }
void lineup_pointer(std::int32_t, std::int32_t) {}
void match_clear_text() {}
void keyboard_nav_attach(HWND) {}
void grounds_nav_attach(HWND) {}
