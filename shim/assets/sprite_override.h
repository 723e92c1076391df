#pragma once
// The shim's side of the sprite overrides: the HDAssets root beside the game's program,
// the trace switch R3HD_SPRITE_TRACE, Win32 files and the registry of shadows. The
// protocol itself is sprite_overrides (sprite_override_core.h).
#include <cstdint>

struct r3_log_stream;

// Called once at start-up after the background and font overrides; the number of valid
// sprite entries.
void sprite_override_init(r3_log_stream* log);
// Called by the texture-load hooks after the background and font overrides.
int sprite_override_texture(const char* name, std::uint32_t texture);
