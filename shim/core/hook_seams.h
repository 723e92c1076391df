#pragma once
// What the intercepted renderer calls hand on to the subsystems built on them: the frame
// pipeline (present step, shadows, held frame, window procedure), the texture overrides,
// the line-up overlay, the match panel and the navigation modules. Until a subsystem
// provides its function, hook_seams.cpp holds a plain stand-in for it (one definition per
// function, so each can be replaced on its own).
#include <windows.h>

#include <cstdint>

// Frame pipeline.
using present_fn = int(__cdecl*)();
int present_and_paint(const char* cause, present_fn real, bool full_frame);
bool show_held_frame();
LRESULT CALLBACK hd_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void hd_render_forget(std::uint32_t texture);
// The registry's size read and background install (non-zero on success), used by the
// background overrides.
int hd_render_texture_size(std::uint32_t texture, std::uint32_t* width, std::uint32_t* height);
int hd_render_replace_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                              std::uint32_t height, std::uint32_t pitch);
// The identity hashes, the icon read and the sprite install, used by the sprite overrides.
int hd_render_native_rgba_hash(std::uint32_t texture, std::uint64_t* hash);
int hd_render_camp_marker_hash(std::uint32_t texture, std::uint64_t* hash);
int hd_render_read_icon(std::uint32_t texture, std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
int hd_render_replace_sprite_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t pitch);
// The font install, used by the font overrides.
int hd_render_replace_font_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t pitch);
void hd_render_forget_all();
// The one coverage reset: screen set-up, 3D drawing (marking recovery) and forgetting all
// shadows start the opaque coverage afresh.
void hd_render_reset_coverage();
// Texture loads and frees from a thread other than the screen's do no HD work.
void hd_render_set_screen_thread();
bool hd_render_on_screen_thread();
void present_clear_plain_synced();
bool present_native_committed();

// Texture overrides, in the order the load hooks call them.
int asset_override_texture(const char* name, std::uint32_t texture);
int font_override_texture(const char* name, std::uint32_t texture);
int sprite_override_texture(const char* name, std::uint32_t texture);
int portrait_override_refresh();

// Line-up overlay, match panel, navigation.
void lineup_reset_screen();
// The picture to show for an HD picture (the overlay composed in when it is on).
const std::uint32_t* lineup_compose(const std::uint32_t* picture);
// Pointer tracking: a logical position over an HD figure moves onto that player's card.
void lineup_pointer(std::int32_t& x, std::int32_t& y);
// Line-up overlay, as the window procedure and the drag detection ask it: a snapshot of the
// current screen (non-zero when it is the line-up screen), the on flag and its toggle, a
// composed picture's existence, the build checks, the transfer step for the composed
// line-up, the deferred update after a release, and switching off.
int lineup_snapshot();
void lineup_toggle();
bool lineup_is_on();
bool lineup_has_window();
bool lineup_build_supported();
int lineup_transfer_window();
void lineup_defer(HWND window);
void lineup_switch_off();
void match_clear_text();
void keyboard_nav_attach(HWND window);
// The keyboard module's build verification (the line-up overlay's checks need it too).
bool keyboard_nav_verified();
void grounds_nav_attach(HWND window);
// Every message of the game window is shown to the navigation modules; the mouse wheel's
// module answers 1 when it consumed one.
void keyboard_nav_window_message(HWND window, UINT message, WPARAM wparam);
void grounds_nav_window_message(HWND window, UINT message, WPARAM wparam);
int mouse_wheel_handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
