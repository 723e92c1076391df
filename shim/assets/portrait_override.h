#pragma once
// The shim's side of the face fix: the supported build's data, game memory through
// shim/diag/game_memory.h, the page protections proved with VirtualQuery, and the game's
// string assignment called as the member function it is. The protocol itself is
// portrait_fix (portrait_fix_core.h).
struct r3_log_stream;
// Called once at start-up after the save-list module; 1 when armed.
int portrait_override_init(r3_log_stream* log, int portraits_enabled);
// Called at every screen set-up, for every message of the game window and before each
// present; 1 once the fix is applied. Returns after one test when it is not armed.
int portrait_override_refresh();

struct portrait_fix_memory;
// Game memory as the face fix reaches it in this process (exposed for the Wine tests).
portrait_fix_memory& portrait_game_memory();
