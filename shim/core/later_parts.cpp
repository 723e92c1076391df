// Stand-ins for the subsystems that are not built yet; see later_parts.h. Each stands for
// one function of its subsystem: building the subsystem deletes its stand-ins here and
// nothing else.
#include "shim/core/later_parts.h"

// Keyboard navigation: proves the game build and switches Enter, Escape and the arrows on.
void keyboard_nav_init(r3_log_stream*) {}
// Grounds navigation: proves the game build and switches the grounds' keys and edge on.
void grounds_nav_init(r3_log_stream*) {}
// Line-up overlay: kills its deferred-update timer at detach.
void lineup_timer_stop() {}
// Grounds navigation: switched off at detach.
void grounds_nav_shutdown() {}
// Keyboard navigation: switched off at detach.
void keyboard_nav_shutdown() {}

