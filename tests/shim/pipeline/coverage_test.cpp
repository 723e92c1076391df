// Opaque coverage: when the logical screen counts as fully covered, and what restarts the
// count.
#include "shim/pipeline/coverage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr std::uint32_t kBack = 0x10200000;
const LogicalRect kNoClip{};

struct Fixture {
    HdRenderStats stats;
    std::unique_ptr<OpaqueCoverage> map = std::make_unique<OpaqueCoverage>();
    bool draw(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t mode = 0,
              LogicalRect clip = kNoClip, std::uint32_t target = kBack) {
        return map->draw(stats, target, x, y, w, h, mode, clip);
    }
};

TEST(OpaqueCoverage, FullScreenFillAndTwoHalves) {
    Fixture f;
    EXPECT_TRUE(f.draw(0, 0, 640, 480));
    EXPECT_EQ(f.map->count(), 0u);  // starts again after a full cover
    EXPECT_FALSE(f.draw(0, 0, 320, 480));
    EXPECT_EQ(f.stats.opaque, 153600u);
    EXPECT_FALSE(f.draw(0, 0, 320, 480));  // the same half again adds nothing
    EXPECT_TRUE(f.draw(320, 0, 320, 480));
    // Larger than the screen is clamped to it.
    EXPECT_TRUE(f.draw(-50, -50, 2000, 2000));
}

TEST(OpaqueCoverage, CountsExactBitsAcrossWordEdges) {
    Fixture f;
    f.draw(5, 3, 33, 2);  // columns 5..37 of two rows: two words each
    EXPECT_EQ(f.map->count(), 66u);
    f.draw(30, 4, 10, 1);  // overlaps columns 30..37 of row 4
    EXPECT_EQ(f.map->count(), 66u + 2u);
    f.draw(639, 479, 5, 5);
    EXPECT_EQ(f.map->count(), 69u);
}

TEST(OpaqueCoverage, WhatDoesNotCount) {
    Fixture f;
    const LogicalRect clip{100, 100, 200, 150};
    struct Case {
        std::int32_t x, y, w, h;
        std::uint32_t mode;
        std::uint32_t added;
    } cases[] = {
        {0, 0, 0, 10, 0, 0},          {0, 0, 10, -1, 0, 0},        {640, 0, 10, 10, 0, 0},
        {0, 0, 640, 480, 2, 0},       {0, 0, 640, 480, 3, 0},      {0, 0, 50, 50, 1, 0},
        {0, 0, 640, 480, 1, 100 * 50}, {150, 140, 100, 100, 0, 100 * 100 - 50 * 10},
    };
    std::uint32_t total = 0;
    for (const Case& c : cases) {
        f.draw(c.x, c.y, c.w, c.h, c.mode, clip);
        total += c.added;
        EXPECT_EQ(f.map->count(), total) << c.x << "," << c.y << " " << c.w << "x" << c.h << " mode " << c.mode;
    }
}

TEST(OpaqueCoverage, NewTargetOrMissedRestartsTheMap) {
    Fixture f;
    f.draw(0, 0, 320, 480);
    f.draw(0, 0, 10, 10, 0, kNoClip, kBack + 0x100);
    EXPECT_EQ(f.map->count(), 100u);
    EXPECT_EQ(f.map->target(), kBack + 0x100u);
    f.draw(0, 0, 320, 480, 0, kNoClip, kBack + 0x100);
    ++f.stats.missed;  // an unmirrored operation: what was covered no longer counts
    EXPECT_FALSE(f.draw(320, 0, 320, 480, 0, kNoClip, kBack + 0x100));
    EXPECT_EQ(f.map->count(), 153600u);

    f.map->reset(f.stats);
    EXPECT_EQ(f.map->count(), 0u);
    EXPECT_EQ(f.stats.opaque, 0u);
    EXPECT_EQ(f.map->target(), 0u);
    f.map->reset(f.stats);  // already clean
    EXPECT_FALSE(f.draw(0, 0, 320, 480));
    EXPECT_TRUE(f.draw(320, 0, 320, 480));
}

}  // namespace
