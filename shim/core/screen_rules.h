#pragma once
// Decisions of the screen set-up and of the scene switch, over values the Win32 side read
// from the real renderer's memory. Platform-free, so every condition is table-tested.
#include <cstdint>

// Where the real renderer keeps the state the shim relies on (build data).
struct RendererLayout {
    std::uint32_t screen_object_pointer = 0;
    std::uint32_t scene_switch_byte = 0;
    std::uint32_t display_mode_width = 0;
    std::uint32_t display_mode_height = 0;
    std::uint32_t display_mode_depth = 0;
    std::uint32_t scene_switch_word = 0;
    std::uint32_t d3d_screen_class = 0;
    std::uint32_t d3d_screen_method_slot = 0;
    std::uint32_t d3d_screen_method = 0;
    std::uint32_t client_rect_call_site[2] = {};
    struct Object {
        std::uint32_t cls = 0, window = 0, fullscreen = 0, width = 0, height = 0, depth = 0, back_width = 0,
                      back_height = 0, size = 0;
    } object;
};
// The layout of the supported renderer build from the build data; false when a row is
// missing or malformed (the features that need it then stay off).
bool renderer_layout_load(RendererLayout* out);

// A screen object as read from the renderer (all fields 32-bit).
struct ScreenObject {
    std::uint32_t cls = 0;
    std::uint32_t window = 0;
    std::uint32_t fullscreen = 0;  // 0: windowed
    std::int32_t width = 0, height = 0, depth = 0;
    std::int32_t back_width = 0, back_height = 0;
};

// Everything the scene-switch adapter looks at.
struct SceneSwitchFacts {
    bool attached = false;
    bool have_current = false;    // the renderer has a current screen object
    bool have_window = false;     // game_window exists
    bool objects_readable = false;
    std::uint32_t d3d_class = 0;  // class word of a Direct3D screen (module base + offset)
    bool method_slot_intact = false;
    std::uint32_t game_window = 0;
    ScreenObject current, next;
    std::uint8_t switch_byte = 0;
    std::uint32_t switch_word = 0;
    std::int32_t mode_width = 0, mode_height = 0, mode_depth = 0;
    std::int32_t client_width = 0, client_height = 0;
};
// True when the new scene may reuse the current Direct3D display mode: then the new
// object's size is set to the display mode for the duration of the real call.
bool scene_switch_reuses_mode(const SceneSwitchFacts& f);

// Independent render size: 0, or height * 65536 + width of the size the game asked for.
std::uint32_t independent_render_size(bool attached, bool have_window, std::int32_t width, std::int32_t height,
                                      bool client_attached);
