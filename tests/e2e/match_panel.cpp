// A scripted match end to end under Wine and Xvfb: the world's program plays a match whose
// library "activesim.dll" draws its ticker over a 3D scene through our shim and the stand-in
// renderer, and captures its window. With the world's activesim.dll the TV panel stands in
// the native picture where the game's ticker was, in the accent its first line asks for; with
// either twin of the library (one byte changed, one byte longer) the game's own ticker stays
// and the detail log says why. The module's name and team labels are redrawn larger, name
// labels moved apart and out of the panel's band, with their shadow; with a twin they stay
// as the game drew them. The screenshots stay in R3_BIN_DIR/e2e-match-panel/CASE/.
#include "tests/e2e/hd_scene.h"
#include "testworld/standin/match_scene.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace r3scene;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

struct Played {
    fs::path dir;
    DWORD exitCode = 0;
    std::map<std::string, std::string> report;
    std::string detail;
    Picture shot;
};

// One match in a game folder of its own, windowed at 1024 x 768, with the world part
// `module` as its activesim.dll.
Played play(const std::string& name, const std::string& module, const std::string& kind) {
    Played p;
    const std::string ini = std::string("[Display]\r\nMode=") + display_mode_name(display_mode_windowed) +
                            "\r\nWindowWidth=1024\r\n";
    const std::string plan = "screen\nmatch " + kind + " 8\nshot shot.bmp\nexit 0\n";
    p.dir = makeGameFolder(r3test::binaryDir() / "e2e-match-panel" / name, ini, plan);
    fs::copy_file(r3test::binaryDir() / "world" / "parts" / module, p.dir / "activesim.dll");
    p.exitCode = runGame(p.dir);
    p.report = gameReport(p.dir);
    p.detail = readFile(p.dir / "r3hd.log");
    p.shot = readBmp(p.dir / "shot.bmp");
    return p;
}

// A point of the 1280 x 320 panel picture on the 1024 x 768 screenshot: the panel stands at
// (12, 326) in 616 x 154 of the 640 x 480 native picture, which the window shows at 8/5.
struct Point {
    int x, y;
};
Point onScreen(double px, double py) {
    const double nx = 12 + px * 616 / 1280, ny = 326 + py * 154 / 320;
    return {static_cast<int>((nx + 0.5) * 1.6), static_cast<int>((ny + 0.5) * 1.6)};
}
Point nativeOnScreen(double nx, double ny) { return {static_cast<int>((nx + 0.5) * 1.6), static_cast<int>((ny + 0.5) * 1.6)}; }

std::uint32_t rgb(int r, int g, int b) { return 0xFF000000u | r << 16 | g << 8 | b; }

void expectNear(const Picture& shot, Point at, std::uint32_t want, int tolerance, const char* what) {
    const std::uint32_t got = shot.at(at.x, at.y);
    EXPECT_LE(channelDistance(got, want), tolerance)
        << what << " at (" << at.x << "," << at.y << ") got " << std::hex << (got & 0xFFFFFF) << " want " << (want & 0xFFFFFF);
}

bool dark_blue(std::uint32_t p) {
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    return b < 0x60 && b > r && g < 0x50;
}

void expectPlayed(const Played& p) {
    ASSERT_EQ(p.exitCode, 0u) << "failed=" << (p.report.count("failed") ? p.report.at("failed") : "");
    ASSERT_FALSE(p.shot.empty());
    ASSERT_EQ(p.shot.width, 1024);
    ASSERT_EQ(p.shot.height, 768);
    // The native picture: the scene's pitch above the ticker.
    expectNear(p.shot, nativeOnScreen(320, 100), standin_match::pitch_color, 3, "pitch");
}

// The module's labels (standin_match::team_labels, name_labels) on the 640 x 480 native screen:
// re-laid out 1.2 times larger (W = 120 below a native width of 816), or as the game drew them.
// Name labels are yellow, team labels white; a name label's shadow darkens the pitch.
constexpr std::uint32_t name_yellow = 0xFFFFE040u, team_white = 0xFFFFFFFFu;

bool shadow_dark(std::uint32_t p) {
    // 0x121A20 at half alpha over the pitch (0x1E6E2D): about (24, 68, 38); neither the pitch
    // nor a glyph.
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    return r < 70 && g >= 50 && g < 96 && b < 70;
}

void expectLabelsLaidOut(const Played& p) {
    const Picture& s = p.shot;
    // "Scholl" overlapped "Elber"; its place is now one line and 2 pixels below the scaled
    // "Elber" (y 172 instead of 153), with clear pitch between the two.
    expectNear(s, nativeOnScreen(199, 180), name_yellow, 12, "Scholl moved down");
    expectNear(s, nativeOnScreen(210, 168), standin_match::pitch_color, 6, "gap between Elber and Scholl");
    expectNear(s, nativeOnScreen(200, 157), name_yellow, 12, "Elber scaled in place");
    // Its shadow: the row below its glyphs.
    const Point under = nativeOnScreen(220, 188);
    EXPECT_TRUE(shadow_dark(s.at(under.x, under.y))) << "shadow got " << std::hex << (s.at(under.x, under.y) & 0xFFFFFF);
    // "Jancker" reached into the TV panel's band: moved up above it (y 298 instead of 317).
    expectNear(s, nativeOnScreen(451, 306), name_yellow, 12, "Jancker above the panel");
    // The away team's label keeps its right edge and grows to the left.
    expectNear(s, nativeOnScreen(559, 13), team_white, 12, "away team grown leftwards");
}

void expectLabelsAsDrawn(const Played& p) {
    const Picture& s = p.shot;
    expectNear(s, nativeOnScreen(203, 160), name_yellow, 12, "Elber and Scholl where the game drew them");
    expectNear(s, nativeOnScreen(199, 180), standin_match::pitch_color, 6, "nothing below them");
    const Point under = nativeOnScreen(220, 188);
    EXPECT_FALSE(shadow_dark(s.at(under.x, under.y))) << "no shadow";
    expectNear(s, nativeOnScreen(451, 306), standin_match::pitch_color, 6, "Jancker not moved");
    expectNear(s, nativeOnScreen(455, 324), name_yellow, 12, "Jancker at its own place");
    expectNear(s, nativeOnScreen(559, 13), standin_match::pitch_color, 6, "away team at its own size");
    expectNear(s, nativeOnScreen(571, 13), team_white, 12, "away team where the game drew it");
}

void expectGameTicker(const Played& p) {
    // The game's own ticker bitmap, and the pitch beside it where a panel would stand.
    expectNear(p.shot, nativeOnScreen(320, 420), standin_match::ticker_color, 3, "game ticker");
    expectNear(p.shot, nativeOnScreen(30, 420), standin_match::pitch_color, 3, "pitch left of the ticker");
    EXPECT_FALSE(has(p.detail, "match panel width="));
}

TEST(MatchPanel, ReplacesTheTickerInTheAccentOfItsFirstLine) {
    const struct {
        const char* kind;
        std::uint32_t accent;
        const char* line0;
    } cases[] = {
        {"goal", rgb(66, 242, 178), "Tor f\xC3\xBCr Bayern M\xC3\xBCnchen"},
        {"yellow", rgb(255, 203, 32), "Gelbe Karte f\xC3\xBCr Effenberg"},
        {"red", rgb(255, 64, 78), "Gelb-rote Karte f\xC3\xBCr Kohler"},
        {"event", rgb(62, 202, 255), "Ecke f\xC3\xBCr Dortmund"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const Played p = play(c.kind, "activesim", c.kind);
        expectPlayed(p);
        EXPECT_TRUE(has(p.detail, "match module activesim.dll base=")) << p.detail;
        EXPECT_TRUE(has(p.detail, "size=802816 accepted"));
        EXPECT_TRUE(has(p.detail, "match panel width=616 ")) << p.detail;
        EXPECT_TRUE(has(p.detail, "layout=ticker"));
        EXPECT_TRUE(has(p.detail, std::string("match panel line0=") + c.line0 + "\r\n"));
        // The accent: the top and the left stripes, the title band.
        expectNear(p.shot, onScreen(640, 1), c.accent, 6, "top stripe");
        expectNear(p.shot, onScreen(6, 170), c.accent, 6, "left stripe");
        expectNear(p.shot, onScreen(295, 14), c.accent, 12, "title band");
        // The live badge, the dark background where the game's ticker was, the bottom stripe.
        expectNear(p.shot, onScreen(1146, 48), rgb(212, 35, 65), 10, "live badge");
        EXPECT_TRUE(dark_blue(p.shot.at(onScreen(700, 298).x, onScreen(700, 298).y))) << "background";
        EXPECT_TRUE(dark_blue(p.shot.at(nativeOnScreen(600, 460).x, nativeOnScreen(600, 460).y))) << "ticker replaced";
        expectNear(p.shot, onScreen(640, 316), rgb(6, 23, 47), 8, "bottom stripe");
        // The symbol: a ball for the goal, a card in the accent for the cards.
        if (std::string(c.kind) == "goal") {
            expectNear(p.shot, onScreen(70, 190), rgb(243, 252, 255), 14, "ball");
            EXPECT_TRUE(has(p.detail, "match panel line1=Elber (23.)\r\n"));
            EXPECT_TRUE(has(p.detail, "match panel line2=1:0\r\n"));
        } else if (std::string(c.kind) != "event") {
            expectNear(p.shot, onScreen(128, 180), c.accent, 14, "card");
            // Its highlight: light red for a red card (also yellow-red), light yellow else.
            const bool red = std::string(c.kind) == "red";
            expectNear(p.shot, onScreen(113, 123), red ? rgb(255, 121, 118) : rgb(255, 235, 122), 16, "card highlight");
        }
    }
}

TEST(MatchPanel, LabelsAreLaidOutLargerAndApart) {
    const Played p = play("labels", "activesim", "goal");
    expectPlayed(p);
    EXPECT_TRUE(has(p.detail, "size=802816 accepted"));
    expectLabelsLaidOut(p);
}

TEST(MatchPanel, ScoreLayout) {
    const Played p = play("score", "activesim", "score");
    expectPlayed(p);
    EXPECT_TRUE(has(p.detail, "layout=score accent=3ecaff lines=4")) << p.detail;
    EXPECT_TRUE(has(p.detail, "match panel line1=Bayern\r\n"));
    EXPECT_TRUE(has(p.detail, "match panel line2=2:1\r\n"));
    EXPECT_TRUE(has(p.detail, "match panel line3=Dortmund\r\n"));
    // The score box in the accent, no symbol on the left.
    expectNear(p.shot, onScreen(532, 112), rgb(62, 202, 255), 12, "score box");
    EXPECT_TRUE(dark_blue(p.shot.at(onScreen(120, 270).x, onScreen(120, 270).y))) << "no symbol";
}

TEST(MatchPanel, UnterminatedTextLeavesTheGamesTicker) {
    const Played p = play("long", "activesim", "long");
    expectPlayed(p);
    EXPECT_TRUE(has(p.detail, "size=802816 accepted"));
    EXPECT_TRUE(has(p.detail, "match ticker capture ended at line 1\r\n")) << p.detail;
    expectGameTicker(p);
}

TEST(MatchPanel, TwinsOfTheModuleAreRefused) {
    const struct {
        const char* part;
        const char* line;
    } cases[] = {
        {"activesim-onebyte", "size=802816 refused: crc32 differs"},
        {"activesim-long", "size=802817 refused: size differs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Played p = play(c.part, c.part, "goal");
        expectPlayed(p);
        EXPECT_TRUE(has(p.detail, c.line)) << p.detail;
        expectGameTicker(p);
        expectLabelsAsDrawn(p);
    }
}

}  // namespace
