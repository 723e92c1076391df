/*
 * Fits a 4:3 or stretched picture into a client area, maps client points back to 640 x 480, and
 * chooses and checks the window's style and size. display_calculate produces the DisplayLayout
 * that the rectangle helpers and display_map_client read; a failed calculation leaves it zeroed,
 * which the mapping treats as no picture. display_windowed_placement works the other way, from the
 * work area to a client size and window rectangle. display_check_layout then compares a window
 * found later with the recorded one. Nothing here keeps state, and products are formed in 64 bits.
 */
#include "shim/core/display_layout.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::int32_t kMaxClient = 32767;
// The frame of the windowed mode is measured on this client size.
constexpr std::int32_t kDefaultClientWidth = 1024;

bool inClientRange(std::int64_t v) { return v >= 1 && v <= kMaxClient; }

// One axis of the mapping: d is the point's distance from the picture's edge.
std::int32_t mapAxis(std::int64_t d, std::int32_t extent, std::int32_t logical) {
    // A point at d == extent is already past the last pixel, so it gets `logical`, one beyond the
    // valid range. Callers ensure extent > 0 before the division.
    if (d < 0) return -1;
    if (d >= extent) return logical;
    return static_cast<std::int32_t>(d * logical / extent);
}
}  // namespace

std::uint32_t display_parse_mode(std::string_view text) {
    if (text == "fullscreen_4_3") return display_mode_fullscreen_4_3;
    if (text == "fullscreen_stretched") return display_mode_fullscreen_stretched;
    return display_mode_windowed;
}

std::uint32_t display_parse_mode(const char* text) {
    return text ? display_parse_mode(std::string_view(text)) : display_mode_windowed;
}

const char* display_mode_name(std::uint32_t mode) {
    switch (mode) {
    case display_mode_fullscreen_4_3: return "fullscreen_4_3";
    case display_mode_fullscreen_stretched: return "fullscreen_stretched";
    default: return "windowed";
    }
}

std::int32_t display_accept_window_width(long long value) {
    return value >= 640 && value <= 8192 ? static_cast<std::int32_t>(value) : 0;
}

bool display_calculate(std::uint32_t mode, std::int32_t w, std::int32_t h, DisplayLayout* out) {
    if (!out) return false;
    *out = DisplayLayout{};
    if (!inClientRange(w) || !inClientRange(h)) return false;
    std::int32_t pw = w, ph = h;
    // Cross-multiplying compares the aspect ratios without fractions. For 1920 x 1080, 4320 < 5760
    // means the client is too wide: the picture becomes 1440 x 1080 at x = 240, and client x = 960
    // later maps to 720 * 640 / 1440 = 320.
    if (mode != display_mode_fullscreen_stretched) {
        if (4 * static_cast<std::int64_t>(h) < 3 * static_cast<std::int64_t>(w)) {
            pw = static_cast<std::int32_t>(4 * static_cast<std::int64_t>(h) / 3);
        } else {
            ph = static_cast<std::int32_t>(3 * static_cast<std::int64_t>(w) / 4);
        }
    }
    // A client of 1 pixel width has no 4:3 picture (3W < 4).
    if (pw <= 0 || ph <= 0) return false;
    out->client_width = w;
    out->client_height = h;
    out->width = pw;
    out->height = ph;
    out->x = (w - pw) / 2;
    out->y = (h - ph) / 2;
    return true;
}

DisplayRect display_client_rect(const DisplayLayout& l) { return {0, 0, l.client_width, l.client_height}; }

DisplayRect display_picture_rect(const DisplayLayout& l) { return {l.x, l.y, l.x + l.width, l.y + l.height}; }

bool display_map_client(const DisplayLayout* layout, std::int32_t x, std::int32_t y, std::int32_t* out_x,
                        std::int32_t* out_y) {
    std::int32_t lx = -1, ly = -1;
    bool inside = false;
    if (layout && layout->width > 0 && layout->height > 0) {
        // 64-bit: client points can be far outside the picture (captured mouse).
        std::int64_t dx = static_cast<std::int64_t>(x) - layout->x;
        std::int64_t dy = static_cast<std::int64_t>(y) - layout->y;
        lx = mapAxis(dx, layout->width, display_logical_width);
        ly = mapAxis(dy, layout->height, display_logical_height);
        inside = lx >= 0 && lx < display_logical_width && ly >= 0 && ly < display_logical_height;
    }
    if (out_x) *out_x = lx;
    if (out_y) *out_y = ly;
    return inside;
}

std::uint32_t display_window_style(std::uint32_t current_style, std::uint32_t mode) {
    // Frame bits are dropped and rebuilt from the mode, so a popup window 0x94000000 becomes
    // 0x14CA0000 when windowed.
    std::uint32_t kept = current_style &
                         (display_ws_visible | display_ws_disabled | display_ws_clipsiblings | display_ws_clipchildren);
    return kept | (display_is_fullscreen(mode) ? display_ws_popup : display_windowed_frame);
}

bool display_style_matches(std::uint32_t style, std::uint32_t mode) {
    return (style & display_frame_bits) == (display_is_fullscreen(mode) ? display_ws_popup : display_windowed_frame);
}

bool display_windowed_placement(std::int32_t window_width, const DisplayRect& work, std::int32_t frame_width,
                                std::int32_t frame_height, DisplayWindowed* out) {
    if (!out) return false;
    *out = DisplayWindowed{};
    const std::int64_t mw = static_cast<std::int64_t>(work.right) - work.left - frame_width;
    const std::int64_t mh = static_cast<std::int64_t>(work.bottom) - work.top - frame_height;
    std::int64_t wanted = window_width;
    // Automatic width: a tall work area lends its usable height as the width, so mh = 1400 gives a
    // 1400 x 1050 client; below 1025 the default 1024 is used.
    if (wanted == 0) wanted = mh >= 1025 ? mh : kDefaultClientWidth;
    std::int64_t cw = std::min(mw, wanted);
    std::int64_t ch = std::min(mh, 3 * wanted / 4);
    if (!inClientRange(cw) || !inClientRange(ch)) return false;
    // Clamping each side to the work area can break the ratio, so the side that is too long is
    // shortened. With wanted = 1600, mw = 1914 and mh = 1011, the clamped 1600 x 1011 becomes 1348
    // x 1011.
    if (4 * ch < 3 * cw) {
        cw = 4 * ch / 3;
    } else {
        if (3 * cw < 4) return false;
        ch = 3 * cw / 4;
    }
    if (!inClientRange(cw) || !inClientRange(ch)) return false;
    const std::int64_t ww = cw + frame_width, wh = ch + frame_height;
    const std::int64_t left = work.left + (static_cast<std::int64_t>(work.right) - work.left - ww) / 2;
    const std::int64_t top = work.top + (static_cast<std::int64_t>(work.bottom) - work.top - wh) / 2;
    out->client_width = static_cast<std::int32_t>(cw);
    out->client_height = static_cast<std::int32_t>(ch);
    out->window = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(left + ww),
                   static_cast<std::int32_t>(top + wh)};
    return true;
}

DisplayCheck display_check_layout(const DisplayFound& found, const DisplayDesired& desired) {
    // The style is compared by its frame bits alone, since visibility and similar state may change
    // freely; the extended style must match in full.
    const bool same = display_style_matches(found.style, desired.mode) && found.exstyle == desired.exstyle &&
                      found.client_width == desired.width && found.client_height == desired.height;
    if (!same) return DisplayCheck::repair;
    if (found.window == desired.window) return DisplayCheck::holds;
    return display_is_fullscreen(desired.mode) ? DisplayCheck::repair : DisplayCheck::moved;
}
