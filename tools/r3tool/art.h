#pragma once
// Artwork of our own, drawn by code: nothing borrowed, nothing binary committed.
#include <cstdint>
#include <vector>

namespace r3tool {

// The launcher's icon: a football pitch seen from above, 32 x 32 and 16 x 16, 32-bit ICO.
std::vector<std::uint8_t> launcherIcon();

}  // namespace r3tool
