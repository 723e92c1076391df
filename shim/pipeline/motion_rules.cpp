/*
 * Sorts a partial update during a slider drag by comparing pixels first and the rectangle's shape
 * second, using the width that the class-word lookup gave for the slider.
 */
#include "shim/pipeline/motion_rules.h"

#include <cstring>

namespace {

bool same_rects(const std::uint32_t* a, const std::uint32_t* b, const PresentRect* rects, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const PresentRect& r = rects[i];
        // Also keeps a negative width from turning into a huge unsigned byte count.
        if (r.right <= r.left) continue;
        const std::size_t bytes = static_cast<std::size_t>(r.right - r.left) * 4;
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * hd_frame_width + static_cast<std::size_t>(r.left);
            if (std::memcmp(a + at, b + at, bytes) != 0) return false;
        }
    }
    return true;
}

}  // namespace

std::uint32_t motion_slider_width(std::uint32_t front_class, std::uint32_t layer_front_class) {
    if (front_class == 0x832964u && layer_front_class == 0x81E734u) return motion_slider_narrow;
    if (front_class == 0x83205Cu && layer_front_class == 0x818E3Cu) return motion_slider_wide;
    return 0;
}

MotionOutput motion_output(const std::uint32_t* next, const std::uint32_t* shown, const PresentRect* rects,
                           unsigned count, std::uint32_t width) {
    // Tested before count and width, so an empty list, or one of only empty rectangles, is
    // unchanged too.
    if (same_rects(next, shown, rects, count)) return MotionOutput::unchanged;
    if (count != 1 || width == 0) return MotionOutput::present;
    const std::int64_t w = static_cast<std::int64_t>(rects[0].right) - rects[0].left;
    const std::int64_t h = static_cast<std::int64_t>(rects[0].bottom) - rects[0].top;
    // Width 159 defers strips 160 to 318 pixels wide; width 236 defers 237 to 472.
    if (w > width && w <= 2 * static_cast<std::int64_t>(width) && h >= 38 && h <= 80) return MotionOutput::defer;
    return MotionOutput::present;
}
