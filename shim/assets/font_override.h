#pragma once
// The shim's side of the font overrides: the HDAssets root beside the game's program (its
// full UTF-16 path, so folders outside the ANSI code page work), Win32 files and the
// registry of shadows. The protocol itself is font_overrides (font_override_core.h).
#include <cstdint>

struct r3_log_stream;
// Called once at start-up after the background overrides.
void font_override_init(r3_log_stream* log);
// Called by the texture-load hooks after the background override, before the sprite override.
int font_override_texture(const char* name, std::uint32_t texture);
