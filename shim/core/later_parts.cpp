// Stand-ins for the subsystems that are not built yet; see later_parts.h.
#include "shim/core/later_parts.h"

void font_override_init(r3_log_stream*) {}
void sprite_override_init(r3_log_stream*) {}
int sprite_override_portraits_enabled() { return 0; }
int save_list_init(r3_log_stream*) { return 0; }
int portrait_override_init(r3_log_stream*, int) { return 0; }
void mouse_wheel_init(r3_log_stream*) {}
void keyboard_nav_init(r3_log_stream*) {}
void grounds_nav_init(r3_log_stream*) {}
void match_observe(unsigned, const std::uint32_t*) {}
void present_clear_motion() {}
void motion_timer_stop() {}
void lineup_timer_stop() {}
void grounds_nav_shutdown() {}
void keyboard_nav_shutdown() {}
void mouse_wheel_shutdown() {}
