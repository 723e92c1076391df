/*
 * Checks the display arithmetic on plain numbers, without creating a window. A mode and a client
 * size become a layout, which in turn yields the client and picture rectangles and maps client
 * points to the 640 x 480 logical screen. Separate tables cover the mode names, the accepted
 * window widths, the window styles, the placement of a window in a work area and the verdict on a
 * window found changed. The tests share no state and can run in any order; most walk a table of
 * inputs with the expected results beside them.
 */
#include "shim/core/display_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

// Readable rectangles in failure messages.
void PrintTo(const DisplayRect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

// Names are compared exactly, including case and spaces, and whatever does not match falls back to
// 0, windowed. The way back does the same: the unknown mode 7 is named windowed.
TEST(DisplayParseMode, ExactNamesOnly) {
    struct Case {
        const char* text;
        std::uint32_t mode;
    } cases[] = {
        {"fullscreen_4_3", 1},       {"fullscreen_stretched", 2}, {"windowed", 0},
        {"Fullscreen_4_3", 0},       {"FULLSCREEN_4_3", 0},       {"fullscreen_4_3 ", 0},
        {" fullscreen_stretched", 0}, {"", 0},                    {"fullscreen", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        // A null text is replaced before it reaches the failure message, since streaming a null
        // character pointer is not allowed.
        EXPECT_EQ(display_parse_mode(c.text), c.mode) << (c.text ? c.text : "(none)");
    }
    EXPECT_STREQ(display_mode_name(0), "windowed");
    EXPECT_STREQ(display_mode_name(1), "fullscreen_4_3");
    EXPECT_STREQ(display_mode_name(2), "fullscreen_stretched");
    EXPECT_STREQ(display_mode_name(7), "windowed");
}

// Widths from 640 to 8192 are returned unchanged and others become 0. 4294967936 is 2^32 + 640:
// cut to 32 bits before the range check, it would wrongly pass as 640.
TEST(DisplayWindowWidth, AcceptedRange) {
    struct Case {
        long long value;
        std::int32_t accepted;
    } cases[] = {{639, 0}, {640, 640}, {1280, 1280}, {8192, 8192}, {8193, 0}, {0, 0}, {-1024, 0}, {4294967936LL, 0}};
    for (const auto& c : cases) EXPECT_EQ(display_accept_window_width(c.value), c.accepted) << c.value;
}

// The expected layout lists client width and height, then x, y, width and height of the picture.
// For 1920 x 1080 the height limits the picture: 1080 * 4 / 3 = 1440 wide, with (1920 - 1440) / 2
// = 240 on the left. For 1025 x 769 the width limits it: 1025 * 3 / 4 is cut to 768, and the one
// spare row halves to y = 0.
TEST(DisplayCalculate, PicturePlacement) {
    struct Case {
        std::uint32_t mode;
        std::int32_t w, h;
        bool ok;
        DisplayLayout expected;
    } cases[] = {
        // Pillar boxes on a wide monitor, the full area when stretched.
        {1, 1920, 1080, true, {1920, 1080, 240, 0, 1440, 1080}},
        {2, 1920, 1080, true, {1920, 1080, 0, 0, 1920, 1080}},
        {0, 1920, 1080, true, {1920, 1080, 240, 0, 1440, 1080}},
        // Letter boxes on a tall area; odd remainders are truncated.
        {1, 1280, 1024, true, {1280, 1024, 0, 32, 1280, 960}},
        {0, 1025, 769, true, {1025, 769, 0, 0, 1025, 768}},
        {0, 1024, 768, true, {1024, 768, 0, 0, 1024, 768}},
        {0, 641, 480, true, {641, 480, 0, 0, 640, 480}},
        // Limits of the client range and degenerate areas.
        {0, 32767, 32767, true, {32767, 32767, 0, 4096, 32767, 24575}},
        {2, 1, 1, true, {1, 1, 0, 0, 1, 1}},
        {0, 1, 100, false, {}},  // 3W < 4: no 4:3 picture
        {0, 2, 1, true, {2, 1, 0, 0, 1, 1}},
        {0, 0, 480, false, {}},
        {0, 640, 0, false, {}},
        {2, 32768, 480, false, {}},
        {1, -640, 480, false, {}},
    };
    for (const auto& c : cases) {
        // The fields are compared after a refused call too, so a failure must leave the layout at
        // zero.
        DisplayLayout l;
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.w << "x" << c.h);
        ASSERT_EQ(display_calculate(c.mode, c.w, c.h, &l), c.ok);
        EXPECT_EQ(l.client_width, c.expected.client_width);
        EXPECT_EQ(l.client_height, c.expected.client_height);
        EXPECT_EQ(l.x, c.expected.x);
        EXPECT_EQ(l.y, c.expected.y);
        EXPECT_EQ(l.width, c.expected.width);
        EXPECT_EQ(l.height, c.expected.height);
    }
    EXPECT_FALSE(display_calculate(0, 640, 480, nullptr));
}

TEST(DisplayCalculate, Rectangles) {
    DisplayLayout l;
    ASSERT_TRUE(display_calculate(1, 1920, 1080, &l));
    EXPECT_EQ(display_client_rect(l), (DisplayRect{0, 0, 1920, 1080}));
    // Right and bottom are exclusive edges: 240 + 1440 = 1680.
    EXPECT_EQ(display_picture_rect(l), (DisplayRect{240, 0, 1680, 1080}));
}

// A point is taken relative to the picture and scaled to 640 x 480, rounding down: x = 1679 in the
// 4:3 layout gives 1439 * 640 / 1440 = 639. Points outside are limited to -1 on the near side and
// to 640 or 480 on the far side. One row above the letterbox picture is -0.5 logical rows and must
// give -1; truncation to 0 would put it inside.
TEST(DisplayMapClient, ClientToLogical) {
    DisplayLayout wide43, wideStretched, exact, letterbox;
    ASSERT_TRUE(display_calculate(1, 1920, 1080, &wide43));
    ASSERT_TRUE(display_calculate(2, 1920, 1080, &wideStretched));
    ASSERT_TRUE(display_calculate(0, 1024, 768, &exact));
    ASSERT_TRUE(display_calculate(1, 1280, 1024, &letterbox));
    struct Case {
        const DisplayLayout* layout;
        std::int32_t x, y;
        bool inside;
        std::int32_t lx, ly;
    } cases[] = {
        {&wide43, 240, 0, true, 0, 0},
        {&wide43, 1679, 1079, true, 639, 479},
        {&wide43, 100, 500, false, -1, 222},   // on the left bar
        {&wide43, 239, 0, false, -1, 0},
        {&wide43, 1680, 540, false, 640, 240}, // first column of the right bar
        {&wide43, 960, 1080, false, 320, 480},
        {&wide43, 960, -5, false, 320, -1},
        {&wideStretched, 100, 500, true, 33, 222},
        {&wideStretched, 1919, 1079, true, 639, 479},
        {&exact, 1023, 767, true, 639, 479},
        {&exact, 512, 384, true, 320, 240},
        {&letterbox, 0, 31, false, 0, -1},
        {&letterbox, 0, 32, true, 0, 0},
        {&letterbox, 1279, 991, true, 639, 479},
        {&letterbox, 1279, 992, false, 639, 480},
        // Far outside (a captured mouse): no overflow.
        {&exact, 2147483647, -2147483647 - 1, false, 640, -1},
    };
    for (const auto& c : cases) {
        // The start value 7 shows that both outputs are written even when the point lies outside.
        std::int32_t lx = 7, ly = 7;
        EXPECT_EQ(display_map_client(c.layout, c.x, c.y, &lx, &ly), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(lx, c.lx) << c.x << "," << c.y;
        EXPECT_EQ(ly, c.ly) << c.x << "," << c.y;
    }
    std::int32_t lx = 7, ly = 7;
    EXPECT_FALSE(display_map_client(nullptr, 10, 10, &lx, &ly));
    EXPECT_EQ(lx, -1);
    EXPECT_EQ(ly, -1);
    // A default layout has no picture size to divide by, so it is refused in the same way as a
    // null layout.
    DisplayLayout empty;
    lx = ly = 7;
    EXPECT_FALSE(display_map_client(&empty, 0, 0, &lx, &ly));
    EXPECT_EQ(lx, -1);
    EXPECT_EQ(ly, -1);
}

// Visible, disabled and clipping bits belong to the window's state and survive a mode change,
// while the frame bits are replaced as a whole. The match below likewise ignores state bits but
// rejects one frame bit too many.
TEST(DisplayWindowStyle, KeepsStateBitsAndSetsFrame) {
    const std::uint32_t stateBits = display_ws_visible | display_ws_disabled | display_ws_clipsiblings | display_ws_clipchildren;
    const std::uint32_t overlapped = display_windowed_frame | display_ws_thickframe | display_ws_maximizebox;
    EXPECT_EQ(display_window_style(overlapped | stateBits, 0), display_windowed_frame | stateBits);
    EXPECT_EQ(display_window_style(overlapped | display_ws_visible, 1), display_ws_popup | display_ws_visible);
    EXPECT_EQ(display_window_style(display_ws_popup, 2), display_ws_popup);
    EXPECT_EQ(display_window_style(display_ws_popup | display_ws_visible, 0), display_windowed_frame | display_ws_visible);

    struct Case {
        std::uint32_t style, mode;
        bool matches;
    } cases[] = {
        {display_ws_popup | display_ws_visible, 1, true},
        {display_ws_popup | display_ws_visible, 2, true},
        {display_ws_popup | display_ws_visible, 0, false},
        {display_windowed_frame | display_ws_visible | display_ws_clipchildren, 0, true},
        {display_windowed_frame | display_ws_thickframe, 0, false},  // sizing border added
        {display_windowed_frame | display_ws_maximizebox, 0, false},
        {display_ws_popup | display_ws_caption, 1, false},
        {display_windowed_frame, 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(display_style_matches(c.style, c.mode), c.matches) << std::hex << c.style;
}

TEST(DisplayWindowedPlacement, SizesAndCentring) {
    // Frame of a caption window as Windows reports it for 1024 x 768 (borders 3 + 3, caption 26).
    const std::int32_t fw = 6, fh = 29;
    struct Case {
        const char* what;
        std::int32_t window_width;
        DisplayRect work;
        bool ok;
        std::int32_t cw, ch;
        DisplayRect window;
    } cases[] = {
        {"1280 fits", 1280, {0, 0, 1920, 1040}, true, 1280, 960, {317, 25, 1603, 1014}},
        {"1280 too tall: largest 4:3 that fits", 1280, {0, 0, 1280, 994}, true, 1274, 955, {0, 5, 1280, 989}},
        {"1280 too wide", 1280, {0, 0, 1024, 1400}, true, 1018, 763, {0, 304, 1024, 1096}},
        {"automatic on a small work area", 0, {0, 0, 1280, 1024}, true, 1024, 768, {125, 113, 1155, 910}},
        {"automatic on a tall work area uses its height", 0, {0, 0, 2560, 1440}, true, 1410, 1058,
         {572, 176, 1988, 1263}},
        {"automatic, height just below 1025", 0, {0, 0, 1920, 1053}, true, 1024, 768, {445, 128, 1475, 925}},
        {"work area with an offset (second monitor, task bar on top)", 1024, {1920, 40, 3200, 1024}, true, 1024, 768,
         {2045, 133, 3075, 930}},
        {"work area smaller than a frame", 0, {0, 0, 4, 20}, false, 0, 0, {}},
        {"one pixel wide client", 0, {0, 0, 7, 800}, false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayWindowed p;
        ASSERT_EQ(display_windowed_placement(c.window_width, c.work, fw, fh, &p), c.ok);
        EXPECT_EQ(p.client_width, c.cw);
        EXPECT_EQ(p.client_height, c.ch);
        EXPECT_EQ(p.window, c.window);
        if (c.ok) {
            // Either side may have been derived from the other, and truncation makes the two
            // differ: for 1410 x 1058, 4 * 1058 / 3 gives 1410, but 3 * 1410 / 4 gives 1057.
            EXPECT_TRUE(p.client_height == 3 * p.client_width / 4 || p.client_width == 4 * p.client_height / 3)
                << "not 4:3";
            EXPECT_LE(p.window.width(), c.work.width());
            EXPECT_LE(p.window.height(), c.work.height());
        }
    }
}

// A changed position is accepted only in windowed mode and only while the outer size, client size,
// style and extended style still agree; the same shift in full screen calls for repair. The client
// size is judged on its own, since a window can keep its outer rectangle and still have the wrong
// client area.
TEST(DisplayCheckLayout, HoldsMovedOrRepair) {
    const DisplayRect fullRect{0, 0, 1920, 1080};
    const DisplayRect winRect{445, 128, 1475, 925};
    const DisplayDesired full{1, 0, 1920, 1080, fullRect};
    const DisplayDesired windowed{0, 0, 1024, 768, winRect};
    const std::uint32_t popup = display_ws_popup | display_ws_visible;
    const std::uint32_t framed = display_windowed_frame | display_ws_visible;
    struct Case {
        const char* what;
        DisplayFound found;
        const DisplayDesired* desired;
        DisplayCheck expected;
    } cases[] = {
        {"full screen intact", {popup, 0, 1920, 1080, fullRect}, &full, DisplayCheck::holds},
        {"full screen moved", {popup, 0, 1920, 1080, {10, 0, 1930, 1080}}, &full, DisplayCheck::repair},
        {"full screen got a caption", {framed, 0, 1914, 1051, fullRect}, &full, DisplayCheck::repair},
        {"full screen resized by the renderer", {popup, 0, 640, 480, {0, 0, 640, 480}}, &full, DisplayCheck::repair},
        {"extended style added", {popup, 0x8, 1920, 1080, fullRect}, &full, DisplayCheck::repair},
        {"windowed intact", {framed, 0, 1024, 768, winRect}, &windowed, DisplayCheck::holds},
        {"windowed moved by the user", {framed, 0, 1024, 768, {0, 0, 1030, 797}}, &windowed, DisplayCheck::moved},
        {"windowed made a popup", {popup, 0, 1024, 768, winRect}, &windowed, DisplayCheck::repair},
        {"windowed client shrunk", {framed, 0, 640, 480, winRect}, &windowed, DisplayCheck::repair},
        {"windowed got a sizing border", {framed | display_ws_thickframe, 0, 1024, 768, winRect}, &windowed,
         DisplayCheck::repair},
    };
    for (const auto& c : cases) EXPECT_EQ(display_check_layout(c.found, *c.desired), c.expected) << c.what;
}

}  // namespace
