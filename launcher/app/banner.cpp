#include "launcher/app/banner.h"

#include "launcher/base/require.h"

#include <lodepng.h>

#include <utility>

namespace launcher {

Banner decodeBanner(const std::uint8_t* png, std::size_t size) {
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    lodepng::State state;
    // The size is checked from the header before the pixels are inflated, so a damaged
    // resource cannot make us allocate for a huge picture.
    unsigned headerError = png ? lodepng_inspect(&w, &h, &state, png, size) : 1;
    require(headerError == 0 && w == kBannerWidth && h == kBannerHeight, u"Das Vereinsbanner fehlt.");
    unsigned error = lodepng::decode(rgba, w, h, png, size, LCT_RGBA, 8);
    require(error == 0 && w == kBannerWidth && h == kBannerHeight && rgba.size() == std::size_t{w} * h * 4,
            u"Das Vereinsbanner fehlt.");
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    return Banner{std::move(rgba)};
}

}  // namespace launcher
