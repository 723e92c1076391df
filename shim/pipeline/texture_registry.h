#pragma once
// The registry of shadows bound to the real renderer: its records read after proving them
// readable, its texture exports called directly, and the operations the draw hooks, the
// asset overrides and the texture-free hooks use. All on the game's rendering thread.
#include "shim/assets/shadow_registry.h"

#include <cstdint>

ShadowRegistry& shadows();
// The texture's entry, created if needed, or null.
ShadowEntry* prepare_shadow(std::uint32_t texture);
// The texture's entry with an HD texture ready to draw, or null.
ShadowEntry* ensure(std::uint32_t texture);

// A special handle (0 and below) turned into the screen surface it names; a positive
// handle is a record itself; 0 when there is none.
std::uint32_t resolve(std::uint32_t handle);

// The renderer's texture exports (attachment results), with the lock information read
// into `out`; mode 1 reading, 2 writing.
bool renderer_lock(std::uint32_t texture, std::uint32_t mode, LockedPixels* out);
void renderer_unlock(std::uint32_t texture);
std::uint32_t renderer_create(std::uint32_t width, std::uint32_t height, std::uint32_t flags);
void renderer_release(std::uint32_t texture);
// A record read, when it is readable (80 bytes); `known` records (in the registry) were
// proved when first prepared.
bool renderer_record(std::uint32_t address, NativeTexture* out, bool known);

// The registry operations for the asset overrides (non-zero on success).
int hd_render_texture_size(std::uint32_t texture, std::uint32_t* width, std::uint32_t* height);
int hd_render_native_rgba_hash(std::uint32_t texture, std::uint64_t* hash);
int hd_render_camp_marker_hash(std::uint32_t texture, std::uint64_t* hash);
int hd_render_read_icon(std::uint32_t texture, std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
int hd_render_replace_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                              std::uint32_t height, std::uint32_t pitch);
int hd_render_replace_font_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t pitch);
int hd_render_replace_sprite_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t pitch);
std::uint64_t palette_hash(const NativeTexture& t);

// The thread that set up the screen; texture work from any other thread is refused (the
// registry has no locks).
void hd_render_set_screen_thread();
bool hd_render_on_screen_thread();
