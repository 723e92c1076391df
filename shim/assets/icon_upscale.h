#pragma once
// The icons' enlargement to their HD size: Catmull-Rom bicubic (cubic convolution, a = -0.5)
// with premultiplied alpha, so that the colour bytes of transparent pixels never bleed into
// an icon's edge. Platform-free; SSE2 where the compiler has it.
#include <cstdint>

constexpr unsigned icon_filter_width_max = 160;
constexpr unsigned icon_filter_height_max = 180;

// Enlarges `w` x `h` canonical pixels (rows of w * 4 bytes) to hd(w) x hd(h) into `out`
// (rows of hd(w) * 4 bytes). False, with `out` untouched, for a size outside
// 1..160 x 1..180 or when its working rows cannot be allocated.
bool upscale_icon_pixels(const std::uint32_t* src, unsigned w, unsigned h, std::uint32_t* out);

// The four taps of one output position along an axis of n source pixels enlarged to m:
// source indices clamped to 0..n-1 and their Catmull-Rom weights.
struct icon_taps {
    unsigned index[4];
    float weight[4];
};
icon_taps icon_filter_taps(unsigned i, unsigned n, unsigned m);

// One output pixel from the sums of its taps: alpha sum and premultiplied colour sums.
std::uint32_t icon_filter_pixel(float alpha, float red, float green, float blue);
