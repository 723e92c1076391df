#pragma once
// Display modes and window layout arithmetic: where the 640 x 480 logical picture lies in
// the game window, how large the window is in each mode, and how window points map back
// to logical coordinates. Pure functions over integers; the Win32 side is display.h.
#include <cstdint>
#include <string_view>

enum : std::uint32_t {
    display_mode_windowed = 0,
    display_mode_fullscreen_4_3 = 1,
    display_mode_fullscreen_stretched = 2,
};

// Logical screen of the game.
constexpr std::int32_t display_logical_width = 640;
constexpr std::int32_t display_logical_height = 480;

// Window style bits the layout works with (the values of the Windows headers, repeated so
// that this arithmetic builds and is tested on every platform).
constexpr std::uint32_t display_ws_popup = 0x80000000u;
constexpr std::uint32_t display_ws_child = 0x40000000u;
constexpr std::uint32_t display_ws_visible = 0x10000000u;
constexpr std::uint32_t display_ws_disabled = 0x08000000u;
constexpr std::uint32_t display_ws_clipsiblings = 0x04000000u;
constexpr std::uint32_t display_ws_clipchildren = 0x02000000u;
constexpr std::uint32_t display_ws_caption = 0x00C00000u;
constexpr std::uint32_t display_ws_sysmenu = 0x00080000u;
constexpr std::uint32_t display_ws_thickframe = 0x00040000u;
constexpr std::uint32_t display_ws_minimizebox = 0x00020000u;
constexpr std::uint32_t display_ws_maximizebox = 0x00010000u;

// The bits that decide what kind of frame a top-level window has.
constexpr std::uint32_t display_frame_bits = display_ws_popup | display_ws_child | display_ws_caption |
                                             display_ws_sysmenu | display_ws_thickframe |
                                             display_ws_minimizebox | display_ws_maximizebox;
// Windowed: caption, system menu and minimise box; no sizing border and no maximise box,
// so the client stays the 4:3 size the layout chose.
constexpr std::uint32_t display_windowed_frame = display_ws_caption | display_ws_sysmenu | display_ws_minimizebox;

struct DisplayLayout {
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
    std::int32_t x = 0;  // picture offset in the client area
    std::int32_t y = 0;
    std::int32_t width = 0;  // picture size
    std::int32_t height = 0;
};

struct DisplayRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    friend bool operator==(const DisplayRect&, const DisplayRect&) = default;
};

// "fullscreen_4_3" -> 1, "fullscreen_stretched" -> 2, anything else (exact comparison) -> 0.
std::uint32_t display_parse_mode(const char* text);
std::uint32_t display_parse_mode(std::string_view text);
// "windowed", "fullscreen_4_3" or "fullscreen_stretched" (unknown modes read as windowed).
const char* display_mode_name(std::uint32_t mode);
inline bool display_is_fullscreen(std::uint32_t mode) { return mode == display_mode_fullscreen_4_3 || mode == display_mode_fullscreen_stretched; }

// WindowWidth of R3HD.ini: accepted when 640 to 8192, otherwise 0 (automatic).
std::int32_t display_accept_window_width(long long value);

// Picture placement for a client area of w x h; true when a picture results.
bool display_calculate(std::uint32_t mode, std::int32_t w, std::int32_t h, DisplayLayout* out);

// Client rectangle (0, 0, W, H) and picture rectangle of a layout.
DisplayRect display_client_rect(const DisplayLayout& layout);
DisplayRect display_picture_rect(const DisplayLayout& layout);

// Client point -> logical point; true only when the point lies on the picture. Points left
// or above the picture give -1, right or below give 640 / 480. Without a layout (nullptr or
// empty picture) both outputs are -1.
bool display_map_client(const DisplayLayout* layout, std::int32_t x, std::int32_t y, std::int32_t* out_x,
                        std::int32_t* out_y);

// Style of the game window for a mode, keeping the state bits of the current style.
std::uint32_t display_window_style(std::uint32_t current_style, std::uint32_t mode);
// Whether the frame bits of `style` are exactly the ones of `mode`.
bool display_style_matches(std::uint32_t style, std::uint32_t mode);

// Windowed placement: the window rectangle (client plus frame, centred in the work area)
// and the 4:3 client size. frame_width/height: what the frame adds to a client area.
// window_width: accepted WindowWidth or 0 for automatic. False when no sane size results.
struct DisplayWindowed {
    DisplayRect window;
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
};
bool display_windowed_placement(std::int32_t window_width, const DisplayRect& work, std::int32_t frame_width,
                                std::int32_t frame_height, DisplayWindowed* out);

// The check before every present: what was found and what the last layout recorded.
struct DisplayFound {
    std::uint32_t style = 0;
    std::uint32_t exstyle = 0;
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
    DisplayRect window;
};
struct DisplayDesired {
    std::uint32_t mode = 0;
    std::uint32_t exstyle = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    DisplayRect window;
};
enum class DisplayCheck {
    holds,  // nothing to do
    moved,  // windowed and moved by the user: the new rectangle becomes the desired one
    repair, // style, extended style, size or (full screen) position changed from outside
};
DisplayCheck display_check_layout(const DisplayFound& found, const DisplayDesired& desired);
