// Keyboard and grounds navigation inside the world's program, end to end: the stand-in
// game (R3Game.dll with the dialogs and the grounds map of testworld/standin/nav_world.h)
// started through our shim, and a scripted player pressing real keys (SendInput, so that
// the keys' physical state is what the map's polls read) and moving and clicking the
// pointer in the scaled window. What the game did is in its report ("key=value"; a
// repeated key keeps its last value).
#include "shim/core/display_layout.h"
#include "tests/e2e/world_game.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

namespace {

using r3scene::Report;

constexpr UINT kSceneMessage = WM_APP + 0x2B;
enum Scene : WPARAM { buttons = 1, two_confirm = 2, toolbar = 3, grounds = 4, open_list = 5 };

struct RunningGame : r3scene::RunningGame {
    RunningGame(const std::string& name, const std::string& program, const std::string& ini, const std::string& plan,
                const std::vector<std::pair<std::wstring, std::wstring>>& env = {}, const std::string& renderer = "")
        : r3scene::RunningGame("e2e-nav", name, program, ini, plan, env, renderer) {}
};

std::string value(const Report& r, const std::string& key) {
    auto it = r.find(key);
    return it == r.end() ? "<none>" : it->second;
}
long number(const Report& r, const std::string& key) {
    auto it = r.find(key);
    return it == r.end() ? 0 : std::stol(it->second);
}

// The player: real key strokes and pointer input on the game window.
struct Player {
    RunningGame& game;
    HWND window;
    std::uint32_t mode = display_mode_windowed;

    void scene(Scene s, const char* name) const {
        PostMessageW(window, kSceneMessage, s, 0);
        EXPECT_TRUE(game.waitForKey("nav_scene", name)) << name;
        settle();
    }
    // The same after a focus change.
    void settle() const {
        SetForegroundWindow(window);
        Sleep(300);
    }
    static void key(WORD vk, bool down) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        if (vk >= VK_LEFT && vk <= VK_DOWN) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        SendInput(1, &in, sizeof in);
    }
    static void tap(WORD vk) {
        key(vk, true);
        Sleep(30);
        key(vk, false);
    }
    // The screen point of a logical point of the game's picture (its pixel's centre).
    POINT screenPoint(int lx, int ly) const {
        return r3scene::gameScreenPoint(window, mode, lx, ly);
    }
    POINT clientPoint(int lx, int ly) const {
        POINT p = screenPoint(lx, ly);
        ScreenToClient(window, &p);
        return p;
    }
    // Moving the pointer into the window makes Wine take the keyboard's state from the X
    // server (where injected keys were never down) once the game next looks at its input:
    // keys are pressed only after that has happened.
    void point(int lx, int ly) const {
        const POINT p = screenPoint(lx, ly);
        SetCursorPos(p.x, p.y);
        Sleep(300);
    }
    void click(int lx, int ly) const {
        point(lx, ly);
        Sleep(50);
        INPUT in[2]{};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, in, sizeof in[0]);
    }
    // Holds `vk` until `key` of the report passed `above`; false when it never did.
    bool holdUntil(WORD vk, const std::string& counter, long above) const {
        key(vk, true);
        const bool moved = game.waitFor([&](const Report& r) { return number(r, counter) > above + 3; }, 5000);
        key(vk, false);
        return moved;
    }
    // The report's value of `counter` once it stopped changing.
    long settled(const std::string& counter) const {
        long last = number(game.report(), counter);
        for (int i = 0; i < 50; ++i) {
            Sleep(200);
            const long now = number(game.report(), counter);
            if (now == last) return now;
            last = now;
        }
        return last;
    }
};

const char* const kPlan = "nav imports\nscreen\nui\nnav scene\npresent 3\nwait\nexit 0\n";
const char* const kIni = "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n";

bool started(RunningGame& game) {
    return game.started() && game.waitForKey("nav_scene", "dialog") && game.waitForKey("presented", "3/3");
}

TEST(NavGame, EnterEscapeAndTheGroundsMapThroughTheShim) {
    RunningGame game("on", "", kIni, kPlan, {{L"R3HD_KEYBOARD_TRACE", L"1"}});
    ASSERT_TRUE(started(game)) << value(game.report(), "failed");
    Player player{game, game.window()};
    ASSERT_NE(player.window, nullptr);
    player.settle();

    // Shift + Enter is the game's; so is D while the map is not in front.
    Player::key(VK_SHIFT, true);
    Player::tap(VK_RETURN);
    Player::key(VK_SHIFT, false);
    EXPECT_TRUE(game.waitForKey("enter_to_game", "1"));
    Player::tap('D');
    EXPECT_TRUE(game.waitForKey("letters_to_game", "1"));
    EXPECT_EQ(value(game.report(), "dialog"), "<none>");

    // Enter presses the dialog's one confirm button; the game never sees the key.
    Player::tap(VK_RETURN);
    ASSERT_TRUE(game.waitForKey("dialog", "confirmed")) << value(game.report(), "nav_scene");
    EXPECT_EQ(value(game.report(), "dialog_command"), "81");

    // Two confirm buttons: Enter is the game's; Escape presses the one cancel button.
    player.scene(two_confirm, "two-confirm dialog");
    Player::tap(VK_RETURN);
    EXPECT_TRUE(game.waitForKey("enter_to_game", "2"));
    EXPECT_EQ(value(game.report(), "nav_scene"), "two-confirm dialog");
    Player::tap(VK_ESCAPE);
    ASSERT_TRUE(game.waitForKey("dialog", "cancelled"));
    EXPECT_EQ(value(game.report(), "dialog_command"), "82");

    // A dialog without buttons but with the toolbar: Enter is its continue command.
    player.scene(toolbar, "toolbar dialog");
    Player::tap(VK_RETURN);
    EXPECT_TRUE(game.waitForKey("toolbar", "continue"));

    // Escape closes an open drop-down list (with a click outside it), not the screen.
    player.scene(open_list, "open drop-down list");
    Player::tap(VK_ESCAPE);
    EXPECT_TRUE(game.waitForKey("dropdown", "closed"));

    // The grounds map: the right arrow and D scroll it while held and stop when let go.
    player.scene(grounds, "grounds");
    player.point(300, 250);
    Sleep(300);
    EXPECT_EQ(number(game.report(), "map_left") + number(game.report(), "map_right"), 0)
        << "nothing scrolls while the pointer rests inside the map";
    ASSERT_TRUE(player.holdUntil(VK_RIGHT, "map_right", 0));
    const long right = player.settled("map_right");
    Sleep(400);
    EXPECT_EQ(number(game.report(), "map_right"), right) << "the map stops when the key is let go";
    ASSERT_TRUE(player.holdUntil('D', "map_right", right));
    ASSERT_TRUE(player.holdUntil('W', "map_up", 0));
    const long after_keys = player.settled("map_right");

    // Resting the pointer within 16 logical pixels of the map view's left edge (20).
    player.point(25, 250);
    EXPECT_TRUE(game.waitFor([](const Report& r) { return number(r, "map_left") > 3; }, 5000));
    player.point(300, 250);
    const long left = player.settled("map_left");
    Sleep(400);
    EXPECT_EQ(number(game.report(), "map_left"), left);
    EXPECT_EQ(player.settled("map_right"), after_keys);

    // A minimap click lands at the logical point under the pointer.
    player.click(560, 400);
    EXPECT_TRUE(game.waitForKey("minimap_click", "560,400"));
    EXPECT_EQ(value(game.report(), "minimap_target"), "2000,2000");

    const Report r = game.report();
    EXPECT_EQ(value(r, "enter_to_game"), "2") << "Shift + Enter and the Enter of the two-confirm dialog";
    EXPECT_EQ(value(r, "escape_to_game"), "<none>");
    EXPECT_EQ(value(r, "arrows_to_game"), "<none>");
    EXPECT_EQ(value(r, "letters_to_game"), "1") << "only the D before the map";
    EXPECT_EQ(game.finish(), 0u);
    const std::string log = game.detailLog();
    for (const char* line : {"keyboard navigation enabled=1 (verified v1.40 UI; Enter/Escape)",
                             "keyboard thread hook attached=1", "grounds thread hook attached=1",
                             "grounds minimap enabled=1 (verified native click coordinates)",
                             "grounds keyboard enabled=1 (verified native map polling; arrows/WASD)",
                             "grounds edge enabled=1 (16 logical pixels inside terrain; native movement)",
                             "reason=button-command", "reason=toolbar-continue", "reason=popup-close",
                             "reason=no-unique-button", "grounds key=39 down=1"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// One byte of the checked code differs: every module says it is off and the game gets
// everything as it would without us.
TEST(NavGame, OnTheOneByteTwinEveryModuleIsOff) {
    RunningGame game("twin", "exe-gog-ui-twin", kIni, kPlan);
    ASSERT_TRUE(started(game)) << value(game.report(), "failed");
    Player player{game, game.window()};
    ASSERT_NE(player.window, nullptr);
    player.settle();

    Player::tap(VK_RETURN);
    EXPECT_TRUE(game.waitForKey("enter_to_game", "1"));
    Player::tap(VK_ESCAPE);
    EXPECT_TRUE(game.waitForKey("escape_to_game", "1"));
    EXPECT_EQ(value(game.report(), "dialog"), "<none>");
    EXPECT_EQ(value(game.report(), "nav_scene"), "dialog");

    player.scene(grounds, "grounds");
    player.point(300, 250);
    // The game's own polls still read the arrows; D means nothing to it.
    ASSERT_TRUE(player.holdUntil(VK_RIGHT, "map_right", 0));
    EXPECT_TRUE(game.waitForKey("arrows_to_game", "1"));
    const long right = player.settled("map_right");
    Player::tap('D');
    EXPECT_TRUE(game.waitForKey("letters_to_game", "1"));
    player.point(25, 250);
    Sleep(600);
    EXPECT_EQ(number(game.report(), "map_left"), 0) << "no band inside the map";
    EXPECT_EQ(player.settled("map_right"), right);
    // The minimap gets the window's own client point, not the logical one.
    player.click(560, 400);
    const POINT client = player.clientPoint(560, 400);
    EXPECT_TRUE(game.waitForKey("minimap_click", std::to_string(client.x) + "," + std::to_string(client.y)));
    EXPECT_EQ(game.finish(), 0u);

    const std::string log = game.detailLog();
    for (const char* line : {"keyboard signature mismatch at 00790000", "keyboard navigation enabled=0",
                             "grounds signature mismatch at 00790000", "grounds minimap enabled=0",
                             "grounds keyboard enabled=0", "grounds edge enabled=0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("thread hook attached"), std::string::npos);
}

// With the edge switched off the game's own edge test stays: resting inside the map's
// band does not scroll, while the keys still do.
TEST(NavGame, EdgeSwitchedOffLeavesTheGamesOwnEdge) {
    RunningGame game("noedge", "", kIni, kPlan, {{L"R3HD_DISABLE_GROUNDS_EDGE", L"1"}});
    ASSERT_TRUE(started(game)) << value(game.report(), "failed");
    Player player{game, game.window()};
    ASSERT_NE(player.window, nullptr);
    player.settle();
    player.scene(grounds, "grounds");
    player.point(25, 250);
    Sleep(600);
    EXPECT_EQ(number(game.report(), "map_left"), 0);
    player.point(300, 250);
    EXPECT_TRUE(player.holdUntil(VK_LEFT, "map_left", 0));
    EXPECT_EQ(value(game.report(), "arrows_to_game"), "<none>");
    EXPECT_EQ(game.finish(), 0u);
    const std::string log = game.detailLog();
    EXPECT_NE(log.find("grounds keyboard enabled=1"), std::string::npos) << log;
    EXPECT_NE(log.find("grounds edge enabled=0"), std::string::npos) << log;
}

// In full screen the picture lies elsewhere in the window (4:3 between bars, or stretched):
// the minimap and the edge band still meet the logical points under the pointer.
TEST(NavGame, MinimapAndEdgeInTheFullScreenModes) {
    struct Mode {
        const char* name;
        std::uint32_t mode;
    } modes[] = {{"fullscreen_4_3", display_mode_fullscreen_4_3}, {"fullscreen_stretched", display_mode_fullscreen_stretched}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        RunningGame game(m.name, "", std::string("[Display]\r\nMode=") + m.name + "\r\nWindowWidth=1024\r\n", kPlan);
        ASSERT_TRUE(started(game)) << value(game.report(), "failed");
        ASSERT_TRUE(game.waitFor([&](const Report&) {
            return game.detailLog().find("startup fullscreen after first frame") != std::string::npos;
        }));
        Player player{game, game.window(), m.mode};
        ASSERT_NE(player.window, nullptr);
        player.settle();
        player.scene(grounds, "grounds");
        player.point(300, 250);
        player.click(560, 400);
        EXPECT_TRUE(game.waitForKey("minimap_click", "560,400"));
        EXPECT_EQ(value(game.report(), "minimap_target"), "2000,2000");
        player.point(300, 455);  // within 16 pixels of the map view's bottom edge (460)
        EXPECT_TRUE(game.waitFor([](const Report& r) { return number(r, "map_down") > 3; }, 5000));
        player.point(300, 250);
        const long down = player.settled("map_down");
        Sleep(400);
        EXPECT_EQ(number(game.report(), "map_down"), down);
        EXPECT_EQ(number(game.report(), "map_up"), 0);
        EXPECT_EQ(game.finish(), 0u);
    }
}

}  // namespace
