// The comfort modules inside the world's program, end to end: the stand-in game (its
// logic R3Game.dll with the user interface of testworld/standin/ui_world.h) started
// through our shim, and a scripted player sending real window messages to its window.
// What the game did is in its report ("key=value"; a repeated key keeps its last value).
#include "shim/core/display_layout.h"
#include "tests/e2e/world_game.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using r3scene::Report;

struct RunningGame : r3scene::RunningGame {
    RunningGame(const std::string& name, const std::string& program, const std::string& ini, const std::string& plan,
                const std::vector<std::pair<std::wstring, std::wstring>>& env = {}, const std::string& renderer = "")
        : r3scene::RunningGame("e2e-comfort", name, program, ini, plan, env, renderer) {}
};

// The player: wheel and tilt-wheel messages at a logical point of the game's picture, the
// pointer moved there first (the smooth scroll's later steps read the pointer).
struct Player {
    HWND window;
    std::uint32_t mode = display_mode_windowed;

    POINT screenPoint(int lx, int ly) const {
        return r3scene::gameScreenPoint(window, mode, lx, ly);
    }
    void wheel(int lx, int ly, int delta, WORD keys = 0, bool tilt = false) const {
        const POINT p = screenPoint(lx, ly);
        SetCursorPos(p.x, p.y);
        PostMessageW(window, tilt ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                     MAKEWPARAM(keys, static_cast<WORD>(static_cast<std::int16_t>(delta))), MAKELPARAM(p.x, p.y));
    }
};

const char* const kPlan = "screen\nui\npresent 3\nwait\nui report\nsavelist\nexit 0\n";
const char* const kIni = "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n";

std::string value(const Report& r, const std::string& key) {
    auto it = r.find(key);
    return it == r.end() ? "<none>" : it->second;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The player scrolls each kind of control; the game's own handling of what the shim
// posted moves it, and what the shim leaves alone reaches the game.
TEST(ComfortGame, TheWheelScrollsEachKindOfControlThroughTheGame) {
    RunningGame game("wheel", "", kIni, kPlan, {{L"R3HD_WHEEL_TRACE", L"1"}});
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.waitForKey("ui", "scene")) << value(game.report(), "failed");
    ASSERT_TRUE(game.waitForKey("presented", "3/3"));
    Player player{game.window()};
    ASSERT_NE(player.window, nullptr);

    // List box: one notch down is three lines (the system's setting), at once.
    player.wheel(100, 200, -120);
    EXPECT_TRUE(game.waitForKey("list_top", "3")) << value(game.report(), "list_top");
    // Shift + wheel over a vertical list is the game's.
    player.wheel(100, 200, -120, MK_SHIFT);
    EXPECT_TRUE(game.waitForKey("wheel_to_game", "1"));
    EXPECT_EQ(value(game.report(), "list_top"), "3");
    // A horizontal scroll bar: two notches up step it right twice, one step after the other;
    // then the tilt wheel once more, and Shift + wheel too.
    player.wheel(400, 388, 240);
    EXPECT_TRUE(game.waitForKey("hbar_pos", "2")) << value(game.report(), "hbar_pos");
    player.wheel(400, 388, 120, 0, true);
    EXPECT_TRUE(game.waitForKey("hbar_pos", "3")) << value(game.report(), "hbar_pos");
    player.wheel(400, 388, 120, MK_SHIFT);
    EXPECT_TRUE(game.waitForKey("hbar_pos", "4")) << value(game.report(), "hbar_pos");
    // The number field's hidden scroll bar: up raises the number.
    player.wheel(300, 130, 120);
    EXPECT_TRUE(game.waitForKey("number", "51")) << value(game.report(), "number");
    // The mode-8 slider: a page step.
    player.wheel(300, 70, 120);
    EXPECT_TRUE(game.waitForKey("slider_pos", "6")) << value(game.report(), "slider_pos");
    // The content pane's scroll bar.
    player.wheel(450, 300, -120);
    EXPECT_TRUE(game.waitForKey("pane_pos", "1")) << value(game.report(), "pane_pos");
    // The open drop-down list moves by clicks on its arrows: two notches down are six
    // clicks on the down arrow, one up three on the up arrow.
    PostMessageW(player.window, WM_KEYDOWN, VK_F4, 1);
    ASSERT_TRUE(game.waitForKey("dropdown", "open"));
    player.wheel(100, 300, -240);
    EXPECT_TRUE(game.waitForKey("dropdown_top", "6")) << value(game.report(), "dropdown_top");
    player.wheel(100, 300, 120);
    EXPECT_TRUE(game.waitForKey("dropdown_top", "3")) << value(game.report(), "dropdown_top");
    // Over a label-free spot of the root nothing scrolls: the game gets the message.
    player.wheel(620, 20, -120);
    PostMessageW(player.window, WM_KEYDOWN, VK_F4, 1);
    ASSERT_TRUE(game.waitForKey("dropdown", "closed"));
    player.wheel(620, 20, -120);
    EXPECT_TRUE(game.waitForKey("wheel_to_game", "2")) << value(game.report(), "wheel_to_game");

    EXPECT_EQ(game.finish(), 0u);
    const Report r = game.report();
    EXPECT_EQ(value(r, "posted_unknown"), "<none>");
    const std::string log = game.detailLog();
    EXPECT_TRUE(has(log, "mouse wheel enabled=1 numeric-labels=1 (verified v1.40 UI engine;")) << log;
    EXPECT_TRUE(has(log, "stage=popup-queue")) << log;
    EXPECT_TRUE(has(log, "handled=0 stage=axis")) << log;
    EXPECT_TRUE(has(log, "handled=0 stage=control-type")) << log;
    // The save list shows 24-hour times without seconds and without a marker.
    EXPECT_TRUE(has(log, "save-list time-format=applied flags=0x0e (24h, no seconds, no AM/PM)")) << log;
    EXPECT_EQ(value(r, "savelist_flags"), "0e 0e");
    EXPECT_EQ(value(r, "savelist_row_1"), "14:05");
    EXPECT_EQ(value(r, "savelist_row_3"), "23:59");
    EXPECT_EQ(value(r, "savelist_detail"), "14:05");
}

// In full screen the picture lies elsewhere in the window (4:3 between bars, or stretched):
// the wheel still scrolls the control under the pointer, and over a bar nothing scrolls.
TEST(ComfortGame, TheWheelMeetsTheControlUnderThePointerInTheFullScreenModes) {
    struct Mode {
        const char* name;
        std::uint32_t mode;
    } modes[] = {{"fullscreen_4_3", display_mode_fullscreen_4_3}, {"fullscreen_stretched", display_mode_fullscreen_stretched}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        RunningGame game(m.name, "", std::string("[Display]\r\nMode=") + m.name + "\r\nWindowWidth=1024\r\n", kPlan);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(game.waitForKey("ui", "scene")) << value(game.report(), "failed");
        ASSERT_TRUE(game.waitFor([&](const Report&) { return has(game.detailLog(), "startup fullscreen after first frame"); }));
        Player player{game.window(), m.mode};
        ASSERT_NE(player.window, nullptr);
        player.wheel(100, 200, -120);
        EXPECT_TRUE(game.waitForKey("list_top", "3")) << value(game.report(), "list_top");
        player.wheel(300, 130, 120);
        EXPECT_TRUE(game.waitForKey("number", "51")) << value(game.report(), "number");
        if (m.mode == display_mode_fullscreen_4_3) {
            // In a black bar (beside the picture on a wide screen, above it on a 5:4 one): the
            // wheel is the game's, nothing scrolls.
            RECT c{};
            GetClientRect(player.window, &c);
            DisplayLayout l;
            display_calculate(m.mode, c.right, c.bottom, &l);
            ASSERT_TRUE(l.x > 4 || l.y > 4) << "a 4:3 picture on a screen of another shape has bars";
            POINT p = l.x > 4 ? POINT{l.x / 2, c.bottom / 2} : POINT{c.right / 2, l.y / 2};
            ClientToScreen(player.window, &p);
            SetCursorPos(p.x, p.y);
            PostMessageW(player.window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(p.x, p.y));
            EXPECT_TRUE(game.waitForKey("wheel_to_game", "1")) << value(game.report(), "wheel_to_game");
            EXPECT_EQ(value(game.report(), "list_top"), "3");
        }
        EXPECT_EQ(game.finish(), 0u);
    }
}

// A game whose checked interface code differs in one byte: the module stays off and every
// wheel message reaches the game, which leaves its controls as they were. The save list's
// own regions are intact there, so its change still applies.
TEST(ComfortGame, OnAOneByteTwinTheWheelStaysOffAndTheGameSeesEveryMessage) {
    RunningGame game("twin", "exe-gog-ui-twin", kIni, kPlan);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.waitForKey("ui", "scene")) << value(game.report(), "failed");
    ASSERT_TRUE(game.waitForKey("presented", "3/3"));
    Player player{game.window()};
    ASSERT_NE(player.window, nullptr);
    player.wheel(100, 200, -120);
    player.wheel(400, 388, 120, 0, true);
    player.wheel(300, 130, 120);
    ASSERT_TRUE(game.waitForKey("wheel_to_game", "3"));
    EXPECT_EQ(game.finish(), 0u);
    const Report r = game.report();
    EXPECT_EQ(value(r, "list_top"), "0");
    EXPECT_EQ(value(r, "hbar_pos"), "0");
    EXPECT_EQ(value(r, "number"), "50");
    EXPECT_EQ(value(r, "posted_total"), "<none>");
    const std::string log = game.detailLog();
    EXPECT_TRUE(has(log, "wheel signature mismatch at 00790000")) << log;
    EXPECT_TRUE(has(log, "mouse wheel enabled=0 numeric-labels=0")) << log;
    EXPECT_FALSE(has(log, "wheel x=")) << log;
}

// The game alone (its renderer without our shim) formats the save list with its own flags:
// 24-hour times that English (US) still marks AM/PM.
TEST(ComfortGame, WithoutTheShimTheSaveListKeepsTheGamesOwnTimeFormat) {
    RunningGame game("no-shim", "", "", "savelist\nexit 0\n", {}, "R3REAL.dll");
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.finish(), 0u);
    const Report r = game.report();
    EXPECT_EQ(value(r, "savelist_flags"), "0a 0a");
    EXPECT_EQ(value(r, "savelist_row_1"), "14:05 PM");
    EXPECT_EQ(value(r, "savelist_row_2"), "9:30 AM");
}

}  // namespace
