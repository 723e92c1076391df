#pragma once
// The banner above every view: a PNG in the program's resources, shown as 32-bit BGRA.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace launcher {

inline constexpr unsigned kBannerWidth = 1760;
inline constexpr unsigned kBannerHeight = 296;

// Top row first, 4 bytes per pixel in the order blue, green, red, alpha.
struct Banner {
    std::vector<std::uint8_t> bgra;
};

// Decodes the resource bytes; any PNG failure or any size but 1760 x 296 throws
// "Das Vereinsbanner fehlt.".
Banner decodeBanner(const std::uint8_t* png, std::size_t size);

}  // namespace launcher
