// The HD line-up overlay end to end: the world's program with its logic's line-up screen
// (testworld/standin/lineup_screen.h) started through our shim, played with real input.
// F10 there shows the HD line-up (the screen's picture checked at sample pixels: the pitch's
// stripes and lines, every starter's figure in his club's shirt above his card, the cards'
// names and numbers, the bench); the pointer over a figure reaches the game on that player's
// card; a drag still reaches the game's screen, which swaps the two players, and the overlay
// draws the new line-up; a popup of the game shows in its place over the HD line-up; F10
// again brings back the game's own picture; F10 on another screen reaches the game.
#include "shim/assets/texture_pixels.h"
#include "shim/core/display_layout.h"
#include "shim/lineup/lineup_core.h"
#include "shim/lineup/lineup_draw.h"
#include "testworld/standin/lineup_layout.h"
#include "tests/e2e/screen_shot.h"
#include "tests/e2e/world_game.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using r3scene::Report;
using namespace standin_lineup;

const char* const kPlan = "screen\nlineup scene\nlineup play\nexit 0\n";
const char* const kIni = "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n";

std::string value(const Report& r, const std::string& key) {
    auto it = r.find(key);
    return it == r.end() ? "<none>" : it->second;
}

// The window's HD picture (1024 x 768) as the screen shows it.
struct Picture {
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * 1024 + x] & 0xFFFFFF; }
};

DisplayLayout layout_of(HWND window) {
    RECT c{};
    GetClientRect(window, &c);
    DisplayLayout l;
    display_calculate(display_mode_windowed, c.right, c.bottom, &l);
    return l;
}

Picture shot(HWND window) {
    Picture p;
    p.pixels = r3scene::hdFrame(window);
    return p;
}

// Polls the screen until `ok` holds for its picture (true) or `ms` passed (false); the last
// picture stays in `last`.
bool wait_picture(HWND window, const std::function<bool(const Picture&)>& ok, Picture& last, int ms = 5000) {
    for (int waited = 0;; waited += 50) {
        last = shot(window);
        if (ok(last)) return true;
        if (waited >= ms) return false;
        Sleep(50);
    }
}

// The player: real pointer and key input at logical points of the game's picture, or HD points.
struct Player {
    HWND window;
    POINT screen_hd(int hx, int hy) const {
        const DisplayLayout l = layout_of(window);
        POINT p{l.x + static_cast<LONG>((2 * hx + 1) * l.width / 2048), l.y + static_cast<LONG>((2 * hy + 1) * l.height / 1536)};
        ClientToScreen(window, &p);
        return p;
    }
    POINT screen_logical(int lx, int ly) const { return r3scene::gameScreenPoint(window, display_mode_windowed, lx, ly); }
    static void to(POINT p) { r3scene::sendPointerTo(p); }
    static void button(DWORD flags) { r3scene::sendButton(flags); }
    void click(int lx, int ly) const {
        to(screen_logical(lx, ly));
        button(MOUSEEVENTF_LEFTDOWN);
        button(MOUSEEVENTF_LEFTUP);
    }
    static void tap(WORD vk) {
        r3scene::sendTap(vk);
        Sleep(100);
    }
};

// The cards as the overlay draws them (HD rectangles) and its figures' radius.
struct Cards {
    LuSlot slot[lu_slot_count];
    int radius = 0;
    Cards() {
        for (unsigned i = 0; i < kSlots; ++i) {
            LuSlot& s = slot[i];
            s.used = true;
            s.text_card = i >= kStarters;
            s.x = hd(kCards[i].left), s.y = hd(kCards[i].top);
            s.width = hd(kCards[i].left + kCardWidth) - s.x, s.height = hd(kCards[i].top + kCardHeight) - s.y;
        }
        radius = lu_layout_radius(slot);
    }
};

std::uint32_t line_colour(int i) { return ((lu_pitch_grass(i) & 0xFEFEFE) + 0x92D4C2) / 2; }
int pitch_row(int y) { return lu_pitch_top + (y - lu_pitch_top) / 2; }

// Pixels of a rectangle whose three channels are all above 0xC0: a text in white.
int white_pixels(const Picture& p, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint32_t c = p.at(x, y);
            n += (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) > 0xC0;
        }
    return n;
}

constexpr std::uint32_t card_edge = 0x5A7FB8, drag_outline = 0x68DFDA;

// The HD line-up's marks: the pitch's outer lines and the first card's edge.
bool shows_overlay(const Picture& p) {
    const Cards c;
    return p.at(28, 300) == line_colour(pitch_row(300)) && p.at(200, 38) == line_colour(pitch_row(38)) &&
           p.at(c.slot[1].x, c.slot[1].y + 5) == card_edge;
}

// The game's own card inside starter 1's HD card.
bool shows_game(const Picture& p) {
    const Cards c;
    return p.at(c.slot[1].x + 40, c.slot[1].y + 30) == (kCardColour & 0xFFFFFF) && !shows_overlay(p);
}

std::vector<std::uint32_t> area(const Picture& p, const LuSlot& s) {
    std::vector<std::uint32_t> out;
    for (int y = s.y; y < s.y + s.height; ++y)
        for (int x = s.x; x < s.x + s.width; ++x) out.push_back(p.at(x, y));
    return out;
}

void save(const Picture& p, const char* name) {
    r3e2e::Shot s;
    s.width = 1024, s.height = 768, s.pixels = p.pixels;
    r3e2e::saveShot(s, r3e2e::shotsFolder(r3test::binaryDir().wstring()), name);
}

}  // namespace

TEST(LineupGame, F10ShowsTheHdLineupWhileTheGameKeepsItsInput) {
    r3scene::RunningGame game("e2e-lineup-game", "game", "", kIni, kPlan);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.waitFor([](const Report& r) { return r.count("lineup_frames") || r.count("failed"); }))
        << value(game.report(), "failed");
    ASSERT_EQ(value(game.report(), "failed"), "<none>");
    const HWND window = game.window();
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    r3e2e::keepOnTop(window);
    Sleep(300);
    const Player player{window};
    const Cards cards;
    Picture p;
    ASSERT_TRUE(wait_picture(window, shows_game, p)) << "the game's own line-up first";

    // F10: the overlay takes it, the game never sees it.
    Player::tap(VK_F10);
    ASSERT_TRUE(wait_picture(window, shows_overlay, p)) << "the HD line-up";
    save(p, "lineup-game-hd");
    EXPECT_EQ(value(game.report(), "lineup_f10_to_game"), "<none>");
    // The pitch: its mowing stripes (rows 318 and 353 lie in stripes of either shade) and lines.
    EXPECT_EQ(p.at(60, 37 + 2 * (318 - 37)), lu_pitch_grass(318) & 0xFFFFFF);
    EXPECT_EQ(p.at(60, 37 + 2 * (353 - 37)), lu_pitch_grass(353) & 0xFFFFFF);
    EXPECT_NE(lu_pitch_grass(318), lu_pitch_grass(353));
    // The centre circle ((i - 37)^2 + j^2 = 17000 at row 147, column -70) and the outer lines.
    EXPECT_EQ(p.at(lu_pitch_left + 407 - 70, 37 + 2 * (147 - 37)), line_colour(147)) << "the centre circle";
    EXPECT_EQ(p.at(28, 300), line_colour(pitch_row(300))) << "the left outer line";
    EXPECT_EQ(p.at(200, 38), line_colour(37)) << "the halfway line";
    for (unsigned i = 0; i < kStarters; ++i) {
        SCOPED_TRACE("starter " + std::to_string(i));
        const LuSlot& s = cards.slot[i];
        EXPECT_EQ(p.at(s.x, s.y + 5), card_edge) << "his HD card";
        // His figure above the card, in the club's shirt (palette 3, stripes), the keeper in his own.
        const int dx = (7 * cards.radius + 15) / 31;
        const std::uint32_t shirt = i == 0 ? 0xF0AF32 : kPaletteColours[kClubShirtByte & 0xF];
        EXPECT_EQ(p.at(s.x + s.width / 2 + dx, s.y - 2), shirt);
        // The name (right of the flag) and the shirt number (the lower middle third) in white.
        EXPECT_GE(white_pixels(p, s.x + 22, s.y + 1, s.width - 24, s.height / 2 - 1), 8);
        EXPECT_GE(white_pixels(p, s.x + s.width / 3, s.y + s.height / 2, s.width / 3, s.height / 2 - 1), 3);
    }
    for (unsigned i = kStarters; i < kSlots; ++i) {
        const LuSlot& s = cards.slot[i];
        EXPECT_EQ(p.at(s.x, s.y + 5), card_edge) << "bench card " << i;
        EXPECT_GE(white_pixels(p, s.x + 2, s.y + 1, s.width - 4, s.height - 2), 8) << "bench card " << i;
    }

    // The pointer over a starter's figure reaches the game on his card's centre.
    const LuSlot& third = cards.slot[3];
    Player::to(player.screen_hd(third.x + third.width / 2, third.y - cards.radius));
    PostMessageW(window, kSceneMessage, 5, 0);
    const std::string centre = std::to_string(kCards[3].left + 49) + "," + std::to_string(kCards[3].top + 12);
    EXPECT_TRUE(game.waitForKey("lineup_pointer", centre, 5000)) << value(game.report(), "lineup_pointer");

    // A drag of striker 9 onto substitute 12: the game drags its card (the overlay shows it
    // under the pointer with the starting place outlined), then swaps the two players.
    const std::vector<std::uint32_t> before9 = area(p, cards.slot[9]), before12 = area(p, cards.slot[12]);
    const POINT from{kCards[9].left + 49, kCards[9].top + 12}, to{kCards[12].left + 49, kCards[12].top + 12};
    Player::to(player.screen_logical(from.x, from.y));
    Player::button(MOUSEEVENTF_LEFTDOWN);
    for (int k = 1; k <= 6; ++k)
        Player::to(player.screen_logical(from.x + (to.x - from.x) * k / 8, from.y + (to.y - from.y) * k / 8));
    ASSERT_TRUE(game.waitForKey("lineup_drag", "9", 5000)) << value(game.report(), "lineup_press");
    const LuSlot& nine = cards.slot[9];
    EXPECT_TRUE(wait_picture(window, [&](const Picture& q) { return q.at(nine.x - 1, nine.y + 10) == drag_outline; }, p))
        << "the drag picture";
    save(p, "lineup-game-drag");
    for (int k = 7; k <= 8; ++k)
        Player::to(player.screen_logical(from.x + (to.x - from.x) * k / 8, from.y + (to.y - from.y) * k / 8));
    Player::button(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(game.waitForKey("lineup_swap", "9,12", 5000)) << value(game.report(), "lineup_drop");
    const auto redrawn = [&](const Picture& q) {
        return shows_overlay(q) && q.at(nine.x - 1, nine.y + 10) != drag_outline && area(q, cards.slot[9]) != before9 &&
               area(q, cards.slot[12]) != before12;
    };
    EXPECT_TRUE(wait_picture(window, redrawn, p)) << "the two cards drawn anew with their new players";
    save(p, "lineup-game-swapped");

    // The player's details popup: the game's popup in its HD place over the HD line-up.
    PostMessageW(window, kSceneMessage, 4, 3);
    ASSERT_TRUE(game.waitForKey("lineup_popup", "player 3", 5000));
    const auto popup_shown = [](const Picture& q) {
        return q.at(hd(kPopupLeft) + 2, hd(kPopupTop) + 2) == 0xC0C8D0 && q.at(28, 300) == line_colour(pitch_row(300));
    };
    EXPECT_TRUE(wait_picture(window, popup_shown, p)) << "the popup over the HD line-up";
    save(p, "lineup-game-popup");
    player.click(300, 200);
    ASSERT_TRUE(game.waitForKey("lineup_popup", "closed", 5000));
    EXPECT_TRUE(wait_picture(window, shows_overlay, p));

    // A substitute out of his column is left out of the HD bench; the rest stays.
    const LuSlot &sub12 = cards.slot[12], &sub13 = cards.slot[13], &sub14 = cards.slot[14];
    PostMessageW(window, kSceneMessage, 7, 0);
    ASSERT_TRUE(game.waitForKey("lineup_layout", "substitute moved", 5000));
    EXPECT_TRUE(wait_picture(window, [&](const Picture& q) {
        return shows_overlay(q) && q.at(sub13.x, sub13.y + 5) != card_edge && q.at(sub12.x, sub12.y + 5) == card_edge &&
               q.at(sub14.x, sub14.y + 5) == card_edge;
    }, p)) << "substitute 13 left out";
    save(p, "lineup-game-substitute-out");
    PostMessageW(window, kSceneMessage, 7, 0);
    ASSERT_TRUE(game.waitForKey("lineup_layout", "substitute back", 5000));
    EXPECT_TRUE(wait_picture(window, [&](const Picture& q) { return q.at(sub13.x, sub13.y + 5) == card_edge; }, p));
    // A starter outside the pitch's area: no HD line-up (the game's picture), and F10 is the
    // game's; back in place, the overlay (still on) shows again.
    PostMessageW(window, kSceneMessage, 6, 0);
    ASSERT_TRUE(game.waitForKey("lineup_layout", "keeper moved", 5000));
    EXPECT_TRUE(wait_picture(window, shows_game, p)) << "the game's picture";
    Player::tap(VK_F10);
    EXPECT_TRUE(game.waitForKey("lineup_f10_to_game", "1 screen=lineup", 5000))
        << value(game.report(), "lineup_f10_to_game");
    PostMessageW(window, kSceneMessage, 6, 0);
    ASSERT_TRUE(game.waitForKey("lineup_layout", "keeper back", 5000));
    EXPECT_TRUE(wait_picture(window, shows_overlay, p)) << "the HD line-up again";

    // F10 again: the game's own picture.
    Player::tap(VK_F10);
    EXPECT_TRUE(wait_picture(window, shows_game, p)) << "the game's picture again";
    EXPECT_EQ(value(game.report(), "lineup_f10_to_game"), "1 screen=lineup") << "this one was the overlay's";

    // Another screen: F10 goes on to the game.
    player.click((kButtonLeft + kButtonRight) / 2, (kButtonTop + kButtonBottom) / 2);
    ASSERT_TRUE(game.waitForKey("lineup_screen", "other", 5000));
    Player::tap(VK_F10);
    EXPECT_TRUE(game.waitForKey("lineup_f10_to_game", "2 screen=other", 5000))
        << value(game.report(), "lineup_f10_to_game");
    EXPECT_EQ(game.finish(), 0u);
}
