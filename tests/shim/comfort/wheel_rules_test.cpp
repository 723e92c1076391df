/*
 * Checks the mouse wheel rules as plain functions, with times, positions and object bytes given by
 * the tests, so neither a game nor a clock is needed. The first tests follow wheel deltas through
 * an accumulator into whole notches, then notches through a queue that lets one scroll step out at
 * a time. The others feed byte snapshots of lists, sliders and objects to the decoders and check
 * the limits at which these refuse. State lives in the accumulator or queue that a test passes
 * from call to call, so the calls within a test depend on their order.
 */
#include "shim/comfort/wheel_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(WheelNotches, HighResolutionDeltasCollectIntoWholeNotchesWithinOneSecond) {
    WheelNotchAccumulator acc;
    // The arguments after the accumulator are root, control, axis, time in milliseconds and delta.
    // A notch is 120 units, so four deltas of 30 make one.
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 5, 0, 1000, 30), 0);
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 5, 0, 1100, 30), 0);
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 5, 0, 1200, 30), 0);
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 5, 0, 1300, 30), 1) << "the fourth within a second";
    // 90 collected, then a pause of more than a second: forgotten.
    for (std::uint32_t t : {2000u, 2100u, 2200u}) EXPECT_EQ(mouse_wheel_notches(acc, 1, 5, 0, t, 30), 0);
    // From 2200 to 3201 is 1001 ms. Had the 90 been kept, this 30 would complete a notch; instead
    // only the new 30 stays, which the next call builds on.
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 5, 0, 3201, 30), 0);
    // Another control (or axis) starts afresh too.
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 5, 0, 3300, 90), 1) << "30 + 90 on the same key";
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 5, 0, 3310, 90), 0);
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 6, 0, 3320, 60), 0) << "90 of control 5 do not count for 6";
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 6, 1, 3330, 60), 0) << "nor for another axis";
    // No root or control clears it.
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 6, 1, 3340, 60), 1);
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 6, 1, 3350, 60), 0);
    EXPECT_EQ(mouse_wheel_notches(acc, 0, 6, 1, 3360, 120), 0);
    EXPECT_FALSE(acc.valid);
    // Without the clearing, the 60 from time 3350 would still count and this 60 would make it a
    // whole notch.
    EXPECT_EQ(mouse_wheel_notches(acc, 1, 6, 1, 3370, 60), 0);
}

// Within the limit the rest is carried on: 1079 is 8 x 120 + 119. From nine notches up the excess
// is dropped together with the fraction, so 100000, which is 833 notches and 40 over, leaves a
// remainder of 0. For -130 the division gives -1 and leaves -10, which keeps the sign of the
// delta.
TEST(WheelNotches, LargeDeltasGiveAtMostEightAndNegativesTruncateTowardZero) {
    struct Case {
        std::int32_t delta;
        int notches;
        std::int32_t remainder;
    } cases[] = {{2400, 8, 0}, {1080, 8, 0}, {1079, 8, 119}, {-1080, -8, 0}, {-2400, -8, 0},
                 {-130, -1, -10}, {119, 0, 119}, {-119, 0, -119}, {100000, 8, 0}, {-100000, -8, 0}};
    for (const Case& c : cases) {
        WheelNotchAccumulator acc;
        EXPECT_EQ(mouse_wheel_notches(acc, 1, 2, 0, 50, c.delta), c.notches) << c.delta;
        EXPECT_EQ(acc.remainder, c.remainder) << c.delta;
    }
}

TEST(WheelSteps, AFlickAtTheBarsEndPostsOneStepAndDropsTheRestAfter350Ms) {
    WheelPendingSteps s;
    // The last three arguments are the bar's position, the time and the newly turned steps. One of
    // the five goes out at once and four wait.
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 50, 1000, -5), 1);
    EXPECT_EQ(s.remaining, 4);
    EXPECT_EQ(s.direction, -1);
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 50, 1100, 0), 0) << "the game has not moved the bar";
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 50, 1349, 0), 0);
    // This is exactly 350 ms after the post at 1000; at 1349 the step was still waited for. Both
    // calls return 0, so only the state below shows the difference.
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 50, 1350, 0), 0);
    EXPECT_EQ(s.remaining, 0) << "abandoned with the steps queued behind it";
    EXPECT_FALSE(s.in_flight);
}

TEST(WheelSteps, EachStepWaitsUntilTheGameMovedTheBar) {
    WheelPendingSteps s;
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 10, 0, 3), 1);
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 10, 15, 0), 0);
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 9, 30, 0), 1) << "moved: the next step";
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 8, 45, 0), 1);
    EXPECT_EQ(s.remaining, 0);
    // The bar moved once more, which completes the third step, but nothing is left in the queue to
    // send.
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 7, 60, 0), 0);
    // Another target starts afresh.
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 3, 0, 0, 70, -1), 1);
    EXPECT_EQ(s.target, 3u);
    EXPECT_EQ(mouse_wheel_pending_step(s, 0, 3, 0, 0, 80, -1), 0);
    EXPECT_EQ(s.target, 0u) << "no root clears it";
}

// New steps are added with their sign to the four queued downward ones, since the step in flight
// can't be taken back: -4 + 1 gives three down, -4 + 6 gives two up, -4 + 4 leaves nothing and
// direction 0, and -4 - 30 is cut to 23.
TEST(WheelSteps, TurningTheWheelBackCancelsQueuedSteps) {
    struct Case {
        int back;
        int direction, remaining;
    } cases[] = {{1, -1, 3}, {6, 1, 2}, {4, 0, 0}, {-30, -1, 23}};
    for (const Case& c : cases) {
        WheelPendingSteps s;
        // Five down: one step in flight, four queued.
        ASSERT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 0, 0, -5), 1);
        ASSERT_EQ(s.remaining, 4);
        EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 0, 10, c.back), 0) << "a step is still in flight";
        EXPECT_EQ(s.direction, c.direction) << c.back;
        EXPECT_EQ(s.remaining, c.remaining) << c.back << " (at most 23 behind a step in flight)";
    }
}

TEST(WheelSteps, AnAbandonedStepKeepsStepsQueuedTheOtherWay) {
    WheelPendingSteps s;
    ASSERT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 0, 0, -1), 1);
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 0, 100, 3), 0);
    EXPECT_EQ(s.direction, 1);
    // 350 ms without movement: the step is abandoned, the upward steps stay and one goes.
    EXPECT_EQ(mouse_wheel_pending_step(s, 1, 2, 0, 0, 400, 0), 1);
    EXPECT_EQ(s.remaining, 2);
}

// A positive count gives code 0 on a vertical bar but 1 on a horizontal one, and paging adds 2.
// Only the sign of the count matters here, not its size. The answer is -1 when there is nothing to
// scroll: no notches, or a tilt over a vertical bar.
TEST(WheelScrollCode, FollowsAxisDirectionAndPage) {
    struct Case {
        bool horizontal, tilt;
        int notches;
        bool page;
        int code;
    } cases[] = {
        {false, false, 1, false, 0}, {false, false, -1, false, 1}, {false, false, 2, true, 2}, {false, false, -2, true, 3},
        {true, false, 1, false, 1},  {true, false, -1, false, 0},  {true, true, 1, false, 1},  {true, true, -3, true, 2},
        {false, true, 1, false, -1}, {false, false, 0, false, -1}, {true, true, 0, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mouse_wheel_scroll_code(c.horizontal, c.tilt, c.notches, c.page), c.code)
            << c.horizontal << c.tilt << " " << c.notches << " " << c.page;
}

// Copies the value in at a byte offset; the caller must leave room for four bytes, as nothing is
// checked here.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) { std::memcpy(&b[at], &v, 4); }

// A drop-down list of 160 pixels: no top offset, arrows 16 x 16, track 160 (10 rows).
std::vector<std::uint8_t> dropDown() {
    std::vector<std::uint8_t> b(300, 0);
    // Left 20, top 220, right 220 and bottom 380 make a list 200 wide and 160 high.
    put32(b, 84, 20), put32(b, 88, 220), put32(b, 92, 220), put32(b, 96, 380);
    put32(b, 0xF0, 1);
    put32(b, 0x10C, 16), put32(b, 0x110, 16), put32(b, 0x118, 16), put32(b, 0x128, 160);
    return b;
}

TEST(WheelPopup, TheArrowsOfAnOpenDropDownList) {
    auto b = dropDown();
    WheelPopupGeometry g;
    ASSERT_TRUE(mouse_wheel_popup_decode(b.data(), b.size(), &g));
    // Points are relative to the list's corner and hit the arrows' centres: 200 - 16 / 2 = 192
    // across, 16 / 2 = 8 for the upper and 160 - 16 / 2 = 152 for the lower.
    EXPECT_EQ(g.arrow_x, 192);
    EXPECT_EQ(g.up_y, 8);
    EXPECT_EQ(g.down_y, 152);
    EXPECT_EQ(g.visible_rows, 10);
    // A top offset of 20 moves both arrows unless +0xBC says the positions leave it out.
    put32(b, 0x108, 20), put32(b, 0x128, 140);
    ASSERT_TRUE(mouse_wheel_popup_decode(b.data(), b.size(), &g));
    EXPECT_EQ(g.up_y, 28);
    EXPECT_EQ(g.down_y, 152);
    put32(b, 0xBC, 1);
    ASSERT_TRUE(mouse_wheel_popup_decode(b.data(), b.size(), &g));
    EXPECT_EQ(g.up_y, 8);
    EXPECT_EQ(g.down_y, 132);
}

TEST(WheelPopup, UnusableGeometryIsRefused) {
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
    } cases[] = {
        {"no width", 92, 20},          {"wider than the screen", 92, 700}, {"taller than the screen", 96, 720},
        {"+0xEC set", 0xEC, 1},        {"+0xF0 clear", 0xF0, 0},           {"negative top offset", 0x108, -1},
        {"arrow of 1", 0x10C, 1},      {"arrow as wide as the list", 0x10C, 200}, {"up arrow of 1", 0x110, 1},
        {"down arrow of 1", 0x118, 1}, {"track not height - offset", 0x128, 159},
    };
    WheelPopupGeometry g;
    for (const Case& c : cases) {
        // Each case starts from the usable list again, so changes don't add up.
        auto b = dropDown();
        put32(b, c.at, c.value);
        EXPECT_FALSE(mouse_wheel_popup_decode(b.data(), b.size(), &g)) << c.what;
    }
    // A track of 14 pixels or less is no use: a list of 14 with arrows of 2 and 2.
    auto b = dropDown();
    // From 220 to 234 is a height of 14 that agrees with its track, and arrows of 2 are accepted,
    // so the track length alone decides. One pixel more passes.
    put32(b, 96, 234), put32(b, 0x128, 14), put32(b, 0x110, 2), put32(b, 0x118, 2);
    EXPECT_FALSE(mouse_wheel_popup_decode(b.data(), b.size(), &g));
    put32(b, 96, 235), put32(b, 0x128, 15);
    EXPECT_TRUE(mouse_wheel_popup_decode(b.data(), b.size(), &g));
    EXPECT_FALSE(mouse_wheel_popup_decode(b.data(), 299, &g)) << "a short snapshot";
}

TEST(WheelObjects, NumberFieldTableAndContentPaneOffset) {
    // The offset depends on the pair of class table and type; a pair that isn't known gives 0,
    // which callers can take as no number field.
    EXPECT_EQ(mouse_wheel_numeric_offset(0x82C904, 0x161B), 0x1C70u);
    EXPECT_EQ(mouse_wheel_numeric_offset(0x81A49C, 0x8E4), 0x78Cu);
    EXPECT_EQ(mouse_wheel_numeric_offset(0x822F8C, 0x159F), 0x20A0u);
    EXPECT_EQ(mouse_wheel_numeric_offset(0x81A49C, 0x161B), 0u) << "type of another parent";
    EXPECT_EQ(mouse_wheel_numeric_offset(0x81A49D, 0x8E4), 0u);
    EXPECT_EQ(mouse_wheel_content_offset(0x833AC4, false), 0x288u);
    EXPECT_EQ(mouse_wheel_content_offset(0x833AC4, true), 0u);
    EXPECT_EQ(mouse_wheel_content_offset(0x833AC8, false), 0u);
}

TEST(WheelObjects, SliderSnapshot) {
    std::vector<std::uint8_t> b(268, 0);
    b[0xF2] = 1;
    put32(b, 0xF4, 8), put32(b, 0xFC, 5), put32(b, 0x104, -3), put32(b, 0x108, 10);
    bool h = false;
    std::int32_t pos = 0, lo = 0, hi = 0;
    ASSERT_TRUE(mouse_wheel_slider_decode(b.data(), b.size(), &h, &pos, &lo, &hi));
    EXPECT_TRUE(h);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(lo, -3);
    EXPECT_EQ(hi, 10);
    // The upper limit at 0x108 ends at byte 268, so one byte less cuts it off.
    EXPECT_FALSE(mouse_wheel_slider_decode(b.data(), 267, &h, &pos, &lo, &hi));
    auto mode = b;
    put32(mode, 0xF4, 7);
    EXPECT_FALSE(mouse_wheel_slider_decode(mode.data(), mode.size(), &h, &pos, &lo, &hi)) << "not mode 8";
    auto range = b;
    put32(range, 0x108, -3);
    EXPECT_FALSE(mouse_wheel_slider_decode(range.data(), range.size(), &h, &pos, &lo, &hi)) << "empty range";
}

TEST(WheelObjects, LiveTest) {
    std::vector<std::uint8_t> b(100, 0);
    // The lowest accepted values: class table 0x80D000 and id 1, with bit 28 of the word at +64
    // set.
    put32(b, 0, 0x80D000), put32(b, 32, 1), put32(b, 64, 1 << 28);
    EXPECT_TRUE(mouse_wheel_object_live(b.data(), b.size()));
    EXPECT_FALSE(mouse_wheel_object_live(b.data(), 99));
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
    } cases[] = {{"class table below", 0, 0x80CFFF}, {"class table above", 0, 0x850000}, {"id 0", 32, 0},
                 {"id 0x4000", 32, 0x4000},        {"not alive", 64, 0},             {"being destroyed", 64, 3 << 27}};
    for (const Case& c : cases) {
        auto o = b;
        put32(o, c.at, c.value);
        EXPECT_FALSE(mouse_wheel_object_live(o.data(), o.size())) << c.what;
    }
    // The highest accepted values, each one below a refused case above.
    put32(b, 0, 0x84FFFF), put32(b, 32, 0x3FFF);
    EXPECT_TRUE(mouse_wheel_object_live(b.data(), b.size()));
}

TEST(WheelObjects, LogicalPoint) {
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(mouse_wheel_logical(1023, 767, 1024, 768, &x, &y));
    // Client pixels are scaled to 640 x 480 and rounded down: 1023 x 640 / 1024 is 639.375. The
    // last pixel therefore stays inside, while 1024 itself is already outside the client. A width
    // of zero has to be refused before the division.
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    ASSERT_TRUE(mouse_wheel_logical(160, 120, 1024, 768, &x, &y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 75);
    EXPECT_FALSE(mouse_wheel_logical(1024, 0, 1024, 768, &x, &y));
    EXPECT_FALSE(mouse_wheel_logical(-1, 0, 1024, 768, &x, &y));
    EXPECT_FALSE(mouse_wheel_logical(0, 0, 0, 768, &x, &y));
}

}  // namespace
