/*
 * Checks the launcher's start-up decisions and its banner decoder without opening a window. Most
 * tests run tables of inputs and expected results through plain functions: command line to
 * request, screen size to window position, key and focus to command. Where input must be refused,
 * the tests also compare the user-visible text of the thrown Failure. The banner test encodes its
 * own PNGs in memory, so it needs no image file.
 */
#include "launcher/app/startup_rules.h"

#include "launcher/app/banner.h"
#include "launcher/base/require.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <optional>

using namespace launcher;

// The tail starts after the program name, quoted or not, and exactly one blank. Two blanks
// therefore leave one at the front, and the option is recognised only at the very start of the
// tail, in lower case and followed by a blank.
TEST(StartupRules, CommandLineTailAndRequest) {
    using K = StartRequest::Kind;
    struct Case {
        const char16_t* commandLine;
        const char16_t* tail;
        K kind;
        const char16_t* argument;
    } cases[] = {
        {u"\"C:\\x y\\R.exe\" --apply 123", u"--apply 123", K::Apply, u"123"},
        {u"\"C:\\x y\\R.exe\"  --apply 123", u" --apply 123", K::Plain, u""},  // leading blank: no request
        {u"\"C:\\R.exe\" --apply123", u"--apply123", K::Plain, u""},
        {u"C:\\R.exe --ready 0", u"--ready 0", K::Ready, u"0"},
        {u"C:\\R.exe --ready 007", u"--ready 007", K::Ready, u"007"},  // read later, and refused then
        {u"C:\\R.exe --apply ", u"--apply ", K::Apply, u""},
        {u"C:\\R.exe --APPLY 1", u"--APPLY 1", K::Plain, u""},
        {u"C:\\R.exe x --apply 1", u"x --apply 1", K::Plain, u""},
        {u"\"C:\\R.exe\"", u"", K::Plain, u""},
        {u"C:\\R.exe", u"", K::Plain, u""},
        {u"\"C:\\R.exe", u"", K::Plain, u""},  // unterminated quote
        {u"", u"", K::Plain, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.commandLine));
        Text tail = commandLineTail(c.commandLine);
        EXPECT_EQ(tail, c.tail);
        // Reads the computed tail, not the expected one, so a wrong split can fail the request
        // checks too.
        StartRequest r = readStartRequest(tail);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.argument, c.argument);
    }
}

TEST(StartupRules, ModulePathLength) {
    EXPECT_NO_THROW(requireModulePathLength(1));
    EXPECT_NO_THROW(requireModulePathLength(259));
    for (std::size_t n : {std::size_t{0}, std::size_t{260}, std::size_t{4000}}) {
        try {
            requireModulePathLength(n);
            // Reached only when nothing was thrown; without it a missing refusal would pass
            // unnoticed.
            ADD_FAILURE() << n;
        } catch (const Failure& f) {
            EXPECT_EQ(f.text, u"Bitte das Setup in einem kürzeren Pfad starten.");
        }
    }
}

// Both axes are centred for an 880 by 622 window: 1024 by 768 gives x = 144 / 2 = 72 and y = 146 /
// 2 - 15 = 58.
TEST(StartupRules, WindowPlacementAndTitle) {
    struct Case {
        int sw, sh, x, y;
    } cases[] = {
        {1920, 1080, 520, 214},  // (1080 - 622) / 2 = 229, lifted by 15
        {1024, 768, 72, 58},
        {880, 622, 0, 0},
        {880, 654, 0, 1},        // y = 16: lifted to 1
        {880, 652, 0, 0},        // y = 15: placed at 0
        {800, 600, 0, 0},        // smaller than the window: never negative
        {881, 700, 0, 24},       // 1 / 2 truncates
    };
    for (const auto& c : cases) {
        Point p = windowPosition(c.sw, c.sh);
        EXPECT_EQ(p.x, c.x) << c.sw << "x" << c.sh;
        EXPECT_EQ(p.y, c.y) << c.sw << "x" << c.sh;
    }
    EXPECT_EQ(windowTitle(true), u"RASENKO 3 HD – Fan Edition  |  Vereinsheim");
    EXPECT_EQ(windowTitle(false), u"RASENKO 3 HD – Fan Edition  |  Installation");
}

TEST(StartupRules, EscapeAndEnter) {
    struct Case {
        unsigned vk;
        // Id of the focused control, 0 for the window itself. An empty command means the key is
        // not turned into one, as for the letter A or Tab.
        int focus;
        std::optional<int> command;
    } cases[] = {
        {0x1B, 0, 10}, {0x1B, 18, 10}, {0x1B, 11, 10},   // Escape from anywhere
        {0x0D, 0, 11}, {0x0D, 18, 11}, {0x0D, 19, 11},   // Enter in the window or a text field
        {0x0D, 10, 10}, {0x0D, 50, 50},                  // Enter on a button presses it
        {0x41, 0, std::nullopt}, {0x09, 18, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(keyCommand(c.vk, c.focus), c.command) << c.vk << " " << c.focus;
}

TEST(Banner, DecodesOnlyTheBannerSize) {
    auto png = [](unsigned w, unsigned h) {
        std::vector<unsigned char> rgba(std::size_t{w} * h * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = 0x11;      // red
            rgba[i + 1] = 0x22;
            rgba[i + 2] = 0x33;  // blue
            rgba[i + 3] = 0xFF;
        }
        std::vector<unsigned char> out;
        lodepng::encode(out, rgba, w, h);
        return out;
    };
    auto good = png(kBannerWidth, kBannerHeight);
    Banner b = decodeBanner(good.data(), good.size());
    // Must stop the test on a mismatch, because the checks below index into the buffer.
    ASSERT_EQ(b.bgra.size(), std::size_t{kBannerWidth} * kBannerHeight * 4);
    EXPECT_EQ(b.bgra[0], 0x33);  // blue first
    EXPECT_EQ(b.bgra[2], 0x11);
    // First byte of the last pixel: the red and blue swap has to reach the end of the image.
    EXPECT_EQ(b.bgra[b.bgra.size() - 4], 0x33);

    // True only for a Failure with exactly this text; a successful decode gives false.
    auto refused = [](const std::vector<unsigned char>& bytes) {
        try {
            decodeBanner(bytes.data(), bytes.size());
        } catch (const Failure& f) {
            return f.text == u"Das Vereinsbanner fehlt.";
        }
        return false;
    };
    EXPECT_TRUE(refused(png(1759, 296)));
    EXPECT_TRUE(refused(png(1760, 297)));
    // Half of 1760 by 296 in both directions: the right proportions are not enough.
    EXPECT_TRUE(refused(png(880, 148)));
    EXPECT_TRUE(refused({}));
    EXPECT_TRUE(refused(std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)));  // truncated
    std::vector<unsigned char> text = {'p', 'l', 'a', 'c', 'e'};
    EXPECT_TRUE(refused(text));
}
