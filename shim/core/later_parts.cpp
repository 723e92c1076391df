// Stand-ins for the subsystems that are not built yet; see later_parts.h. Each stands for
// one function of its subsystem: building the subsystem deletes its stand-ins here and
// nothing else.
#include "shim/core/later_parts.h"

// Font overrides: reads the font table "fonts.tsv" of HDAssets; 0 fonts until then.
void font_override_init(r3_log_stream*) {}
// Sprite overrides: whether at least one portrait was loaded.
int sprite_override_portraits_enabled() { return 0; }
// Save list: the game's list of saved games shows the time without an AM/PM marker.
int save_list_init(r3_log_stream*) { return 0; }
// Portrait overrides: arms the fix for the faces in the team views.
int portrait_override_init(r3_log_stream*, int) { return 0; }
// Mouse wheel: proves the game build and switches scrolling by wheel and tilt wheel on.
void mouse_wheel_init(r3_log_stream*) {}
// Keyboard navigation: proves the game build and switches Enter, Escape and the arrows on.
void keyboard_nav_init(r3_log_stream*) {}
// Grounds navigation: proves the game build and switches the grounds' keys and edge on.
void grounds_nav_init(r3_log_stream*) {}
// Frame pipeline, drag smoothing: clears the motion state at detach.
void present_clear_motion() {}
// Frame pipeline, drag smoothing: kills the motion timer at detach.
void motion_timer_stop() {}
// Line-up overlay: kills its deferred-update timer at detach.
void lineup_timer_stop() {}
// Grounds navigation: switched off at detach.
void grounds_nav_shutdown() {}
// Keyboard navigation: switched off at detach.
void keyboard_nav_shutdown() {}
// Mouse wheel: switched off at detach, its timer killed and the pending scroll cleared.
void mouse_wheel_shutdown() {}
