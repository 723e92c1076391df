// Drag smoothing's decisions: which slider the class words name, and which present of a
// drag waits for the motion timer.
#include "shim/pipeline/motion_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using u32 = std::uint32_t;

TEST(MotionRules, SliderWidthsOnlyForTheExactPairs) {
    const struct {
        u32 front, layer, width;
    } cases[] = {
        {0x832964, 0x81E734, 159}, {0x83205C, 0x818E3C, 236},
        {0x832964, 0x818E3C, 0},   {0x83205C, 0x81E734, 0},  // the words of the other slider
        {0x81E734, 0x832964, 0},   {0, 0, 0},                // swapped, none
    };
    for (const auto& c : cases)
        EXPECT_EQ(motion_slider_width(c.front, c.layer), c.width) << std::hex << c.front << " " << c.layer;
}

TEST(MotionRules, OnlyTheSlidersStripWaits) {
    const std::size_t n = std::size_t(hd_frame_width) * hd_frame_height;
    std::vector<u32> shown(n, 0xFF000000u), next(n, 0xFF000000u);
    // The drawn change lies in the top-left 400 x 80 pixels; every rectangle below covers
    // some of it, except the unchanged one.
    for (u32 y = 0; y < 80; ++y)
        for (u32 x = 0; x < 400; ++x) next[y * hd_frame_width + x] = 0xFF123456u;
    const struct {
        const char* what;
        std::vector<PresentRect> rects;
        u32 width;
        MotionOutput want;
    } cases[] = {
        {"200 x 50 on a 159 slider", {{0, 0, 200, 50}}, 159, MotionOutput::defer},
        {"400 x 50 on a 159 slider", {{0, 0, 400, 50}}, 159, MotionOutput::present},
        {"as wide as the slider", {{0, 0, 159, 50}}, 159, MotionOutput::present},
        {"twice as wide", {{0, 0, 318, 50}}, 159, MotionOutput::defer},
        {"one more", {{0, 0, 319, 50}}, 159, MotionOutput::present},
        {"38 high", {{0, 0, 200, 38}}, 159, MotionOutput::defer},
        {"37 high", {{0, 0, 200, 37}}, 159, MotionOutput::present},
        {"80 high", {{0, 0, 200, 80}}, 159, MotionOutput::defer},
        {"81 high", {{0, 0, 200, 81}}, 159, MotionOutput::present},
        {"400 x 50 on a 236 slider", {{0, 0, 400, 50}}, 236, MotionOutput::defer},
        {"two rectangles", {{0, 0, 200, 50}, {0, 60, 10, 70}}, 159, MotionOutput::present},
        {"nothing changed", {{500, 500, 700, 550}}, 159, MotionOutput::unchanged},
        {"nothing changed in either", {{500, 500, 700, 550}, {600, 0, 700, 10}}, 159, MotionOutput::unchanged},
        {"no slider", {{0, 0, 200, 50}}, 0, MotionOutput::present},
    };
    for (const auto& c : cases)
        EXPECT_EQ(motion_output(next.data(), shown.data(), c.rects.data(), static_cast<unsigned>(c.rects.size()), c.width),
                  c.want)
            << c.what;
}

}  // namespace
