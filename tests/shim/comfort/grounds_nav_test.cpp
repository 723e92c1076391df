// The grounds map's context and edge band on a grounds screen laid out by the game's layout.
#include "shim/comfort/grounds_nav.h"

#include "nav_fake_game.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using navtest::FakeGame;

constexpr std::uint32_t grounds_table = 0x837554, view_table = 0x83149C, panel_table = 0x80F100;

struct Grounds {
    FakeGame game;
    std::uint32_t root = 0, view = 0, minimap = 0;
    Grounds() {
        game.class_table(grounds_table, 0x7A0010);
        game.class_table(view_table, 0x7A0011);
        game.class_table(panel_table, 0x7A0002);
        root = game.object(grounds_table, 200, 0, 0, 0, 640, 480);
        game.object(panel_table, 201, root, 0, 0, 640, 40);  // a title bar, not visible
        view = game.object(view_table, 202, root, 20, 40, 620, 460);
        minimap = game.object(panel_table, 203, root, 500, 340, 620, 460);
        game.put8(minimap + 67, 0x10);  // visible, lies on the map's lower right corner
        game.put32(root + 1312, view);
        game.root = root;
    }
};

}  // namespace

TEST(GroundsNav, EdgeBandOverTheMapViewOnly) {
    Grounds g;
    struct Case {
        std::int32_t x, y;
        unsigned edge;
    } cases[] = {
        {300, 200, 0},
        {20, 200, grounds_left},   {35, 200, grounds_left},  {36, 200, 0},
        {619, 200, grounds_right}, {604, 200, grounds_right},
        {300, 40, grounds_up},     {300, 459, grounds_down},
        {19, 200, 0},              // beside the view
        {610, 450, 0},             // over the minimap that lies on the view
        {499, 459, grounds_down},  // just left of it
        {10, 10, 0},               // over the hidden title bar, outside the view
    };
    for (const Case& c : cases) {
        unsigned edge = 99;
        const char* reason = "x";
        const GroundsNavPoint p{c.x, c.y};
        EXPECT_EQ(grounds_nav_map_root(&p, &edge, &reason), g.root) << c.x << "," << c.y;
        EXPECT_EQ(edge, c.edge) << c.x << "," << c.y;
        EXPECT_STREQ(reason, "");
    }
    EXPECT_EQ(g.game.locks_held, 0);

    // A map view that is not listed among the root's children gives no band.
    g.game.put32(g.root + 1312, g.minimap);
    unsigned edge = 99;
    const GroundsNavPoint p{20, 200};
    EXPECT_EQ(grounds_nav_map_root(&p, &edge, nullptr), g.root);
    EXPECT_EQ(edge, 0u);
}

TEST(GroundsNav, TheMapIsActiveOnlyOnAnIdleGroundsScreen) {
    struct Case {
        const char* what;
        void (*change)(Grounds&);
        const char* reason;
    } cases[] = {
        {"focused control", [](Grounds& g) { g.game.put32(g.root + 216, 203); }, "root-type-focus-shutdown"},
        {"shutting down", [](Grounds& g) { g.game.put32(g.root + 6568, 1); }, "root-type-focus-shutdown"},
        {"another screen", [](Grounds& g) { g.game.put32(g.root, panel_table); }, "root-type-focus-shutdown"},
        {"a parent", [](Grounds& g) { g.game.put32(g.root + 80, g.view); }, "root-type-focus-shutdown"},
        {"capture", [](Grounds& g) { g.game.put32(FakeGame::screen + nav_screen_captured, 203); }, "capture"},
        {"capture lock", [](Grounds& g) { g.game.capture_lock_free = false; }, "capture-lock"},
        {"UI lock", [](Grounds& g) { g.game.ui_lock_free = false; }, "root-lock"},
    };
    for (const Case& c : cases) {
        Grounds g;
        c.change(g);
        const char* reason = "";
        unsigned edge = 99;
        const GroundsNavPoint p{20, 200};
        EXPECT_EQ(grounds_nav_map_root(&p, &edge, &reason), 0u) << c.what;
        EXPECT_STREQ(reason, c.reason) << c.what;
        EXPECT_EQ(edge, 0u) << c.what;
        EXPECT_EQ(g.game.locks_held, 0) << c.what;
    }
}
