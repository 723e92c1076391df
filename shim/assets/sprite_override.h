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
// Non-zero when at least one HD portrait was loaded at start-up.
int sprite_override_portraits_enabled();
// The HD pixels (67 x 93, owned by the sprite table) of portrait resource 4000..4099 while
// portraits are enabled, or null.
const std::uint32_t* sprite_lineup_portrait(unsigned resource_id);
