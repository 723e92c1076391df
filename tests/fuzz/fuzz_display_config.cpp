// Fuzz target of what "R3HD.ini" decides (the file itself is read by Windows' profile-string
// functions; this is the shim's side of it): the "Mode" text as those functions hand it over
// (at most 63 characters, cut at a zero), "WindowWidth" as any number, and the layouts that
// follow for any client area and work area. Whatever the file says, the picture lies inside
// the client area and a windowed placement inside sane bounds.
#include "shim/core/display_layout.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void check(bool c) {
    if (!c) std::abort();
}

std::int32_t i32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Layout: 8 bytes WindowWidth, 4 x 4 bytes client size and frame, 4 x 4 bytes work area,
    // then the Mode text.
    constexpr std::size_t kFixed = 8 + 16 + 16;
    if (size < kFixed) return 0;
    long long width_value = 0;
    std::memcpy(&width_value, data, 8);
    const char* text = reinterpret_cast<const char*>(data + kFixed);
    std::size_t length = 0;
    while (length < size - kFixed && length < 63 && text[length] != '\0') ++length;
    const std::uint32_t mode = display_parse_mode(std::string_view(text, length));
    check(mode == display_mode_windowed || display_is_fullscreen(mode));
    check(display_parse_mode(display_mode_name(mode)) == mode);

    const std::int32_t width = display_accept_window_width(width_value);
    check(width == 0 || (width >= 640 && width <= 8192));

    const std::int32_t cw = i32(data + 8), ch = i32(data + 12);
    DisplayLayout layout;
    if (display_calculate(mode, cw, ch, &layout)) {
        check(layout.width > 0 && layout.height > 0 && layout.x >= 0 && layout.y >= 0);
        check(std::int64_t(layout.x) + layout.width <= layout.client_width);
        check(std::int64_t(layout.y) + layout.height <= layout.client_height);
        std::int32_t lx = 0, ly = 0;
        if (display_map_client(&layout, layout.x, layout.y, &lx, &ly)) check(lx >= 0 && lx < 640 && ly >= 0 && ly < 480);
    }
    const DisplayRect work{i32(data + 24), i32(data + 28), i32(data + 32), i32(data + 36)};
    DisplayWindowed placed;
    if (display_windowed_placement(width, work, i32(data + 16) & 0xFFF, i32(data + 20) & 0xFFF, &placed)) {
        check(placed.client_width > 0 && placed.client_height > 0);
        check(placed.window.width() >= placed.client_width && placed.window.height() >= placed.client_height);
    }
    const std::uint32_t style = display_window_style(static_cast<std::uint32_t>(cw), mode);
    check(display_style_matches(style, mode));
    return 0;
}
