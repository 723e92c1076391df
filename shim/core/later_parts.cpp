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
// Match panel: classifies each renderer call of a match by its return address.
void match_observe(unsigned, const std::uint32_t*) {}
// Frame pipeline, drag smoothing: clears the motion state at detach.
void present_clear_motion() {}
// Frame pipeline, drag smoothing: kills the motion timer at detach.
void motion_timer_stop() {}
// Line-up overlay: kills its deferred-update timer at detach.
void lineup_timer_stop() {}
// Mouse wheel: switched off at detach, its timer killed and the pending scroll cleared.
void mouse_wheel_shutdown() {}
// Mouse wheel: its share of each game-window message (1 when consumed); the keyboard
// module passes WM_KEYDOWN through it to stop a smooth scroll.
int mouse_wheel_handle(HWND, UINT, WPARAM, LPARAM) { return 0; }
