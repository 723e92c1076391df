#pragma once
// Artwork of our own, drawn by code: nothing borrowed, nothing binary committed.
#include <cstdint>
#include <vector>

namespace r3tool {

// The launcher's icon: a football pitch seen from above, 32 x 32 and 16 x 16, 32-bit ICO.
std::vector<std::uint8_t> launcherIcon();

// The launcher's banner: 1760 x 296 RGBA pixels (top row first), a floodlit pitch under
// the title lettering, drawn with a built-in block font.
inline constexpr int kBannerWidth = 1760;
inline constexpr int kBannerHeight = 296;
std::vector<std::uint8_t> launcherBannerPixels();
// The same as a PNG file (empty when encoding failed).
std::vector<std::uint8_t> launcherBannerPng();

}  // namespace r3tool
