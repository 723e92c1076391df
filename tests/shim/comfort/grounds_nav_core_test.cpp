#include "shim/comfort/grounds_nav_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(GroundsNavKeys, IndexAndPollingSites) {
    struct Case {
        std::uint32_t key;
        int index;
    } keys[] = {{0x25, 0}, {0x27, 1}, {0x26, 2}, {0x28, 3}, {'A', 4}, {'D', 5}, {'W', 6}, {'S', 7},
                {'a', -1}, {0x24, -1}, {0x0D, -1}, {0, -1}};
    for (const Case& c : keys) EXPECT_EQ(grounds_nav_index(c.key), c.index) << c.key;

    struct Call {
        std::uint32_t key, from;
        int index;
    } calls[] = {
        {0x25, 0x7BA4AF, 0}, {0x27, 0x7BA4FB, 1}, {0x26, 0x7BA542, 2}, {0x28, 0x7BA58D, 3},
        {0x27, 0x7BA4AF, -1},  // the left site asking for the right arrow
        {0x25, 0x7BA4B0, -1},  // another caller
        {'A', 0x7BA4AF, -1},   // letters are never polled by the map
        {0x10, 0x7BA4AF, -1},
    };
    for (const Call& c : calls) EXPECT_EQ(grounds_nav_call(c.key, c.from), c.index) << c.key << " from " << c.from;
    EXPECT_TRUE(grounds_minimap_call(0x7C1A30));
    EXPECT_FALSE(grounds_minimap_call(0x7C1A2F));
}

TEST(GroundsNavEdge, SixteenPixelBandInsideTheMapView) {
    const DisplayRect view{100, 50, 500, 400};
    struct Case {
        std::int32_t x, y;
        unsigned dirs;
    } cases[] = {
        {300, 200, 0},
        {100, 200, grounds_left},  {115, 200, grounds_left},  {116, 200, 0},
        {499, 200, grounds_right}, {484, 200, grounds_right}, {483, 200, 0},
        {300, 50, grounds_up},     {300, 65, grounds_up},     {300, 66, 0},
        {300, 399, grounds_down},  {300, 384, grounds_down},  {300, 383, 0},
        {100, 50, grounds_left | grounds_up},  {499, 399, grounds_right | grounds_down},
        {99, 200, 0}, {500, 200, 0}, {300, 49, 0}, {300, 400, 0},  // outside the view
    };
    for (const Case& c : cases) EXPECT_EQ(grounds_edge_directions(c.x, c.y, view), c.dirs) << c.x << "," << c.y;
}

namespace {

std::vector<std::uint8_t> edge_code() {
    std::vector<std::uint8_t> code(grounds_edge_code_size);
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(0x41 + i % 7);
    for (const GroundsEdgeBranch& b : grounds_edge_branches) {
        code[b.address - grounds_edge_code] = b.opcode;
        code[b.address - grounds_edge_code + 1] = b.offset;
    }
    return code;
}

}  // namespace

TEST(GroundsNavEdge, PatchOnlyTheGamesOwnJumpsAndPutThemBack) {
    const std::vector<std::uint8_t> game = edge_code();
    std::vector<std::uint8_t> code = game;
    ASSERT_TRUE(grounds_edge_patch(code.data(), code.size(), true));
    for (std::size_t i = 0; i < code.size(); ++i) {
        bool branch = false;
        for (const GroundsEdgeBranch& b : grounds_edge_branches)
            branch |= i == b.address - grounds_edge_code || i == b.address - grounds_edge_code + 1;
        EXPECT_EQ(code[i], branch ? 0x90 : game[i]) << "offset " << i;
    }
    EXPECT_FALSE(grounds_edge_patch(code.data(), code.size(), true)) << "already patched";
    ASSERT_TRUE(grounds_edge_patch(code.data(), code.size(), false));
    EXPECT_EQ(code, game);

    // One jump that is not the game's (another build, or someone else's patch): nothing changes.
    for (const GroundsEdgeBranch& b : grounds_edge_branches) {
        std::vector<std::uint8_t> other = game;
        other[b.address - grounds_edge_code + 1] ^= 0x01;
        const std::vector<std::uint8_t> before = other;
        EXPECT_FALSE(grounds_edge_patch(other.data(), other.size(), true)) << std::hex << b.address;
        EXPECT_EQ(other, before);
        EXPECT_FALSE(grounds_edge_patch(other.data(), other.size(), false)) << std::hex << b.address;
        EXPECT_EQ(other, before);
    }
    EXPECT_FALSE(grounds_edge_patch(code.data(), code.size() - 1, true));
}

TEST(GroundsNavMinimap, ScaledWindowToLogical) {
    DisplayLayout windowed, bars;
    ASSERT_TRUE(display_calculate(display_mode_windowed, 1024, 768, &windowed));
    ASSERT_TRUE(display_calculate(display_mode_fullscreen_4_3, 1920, 1080, &bars));
    struct Case {
        const DisplayLayout* layout;
        std::int32_t x, y, lx, ly;
        bool inside;
    } cases[] = {
        {&windowed, 0, 0, 0, 0, true},       {&windowed, 800, 600, 500, 375, true},
        {&windowed, 1023, 767, 639, 479, true},
        {&bars, 240, 0, 0, 0, true},         {&bars, 1679, 1079, 639, 479, true},
        {&bars, 100, 540, -1, 240, false},   {&bars, 1700, 540, 640, 240, false},
    };
    for (const Case& c : cases) {
        std::int32_t x = 7, y = 7;
        EXPECT_EQ(grounds_minimap_scale(c.layout, c.x, c.y, &x, &y), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(x, c.lx);
        EXPECT_EQ(y, c.ly);
    }
}

TEST(GroundsNavKeyState, TakenKeysScrollUntilReleased) {
    constexpr std::uint32_t root = 0x5000000, other = 0x5001000;
    GroundsKeyState s;
    const int right = grounds_nav_index(0x27), d = grounds_nav_index('D'), w = grounds_nav_index('W');
    std::uint8_t dropped = 0;

    // The right arrow pressed on the map is taken; its repeats too; the poll sees it.
    EXPECT_EQ(grounds_nav_event(&s, right, grounds_key_down, false, root, 1000), 1);
    EXPECT_EQ(grounds_nav_event(&s, right, grounds_key_down, true, root, 1000), 1);
    EXPECT_EQ(grounds_nav_directions(&s, 0xFF, 0, &dropped, 1100), grounds_right);
    // D stands for right, W for up.
    EXPECT_EQ(grounds_nav_event(&s, w, grounds_key_down, false, root, 1000), 1);
    EXPECT_EQ(grounds_nav_directions(&s, 0xFF, grounds_left, &dropped, 1100), grounds_right | grounds_up | grounds_left);
    // The key-up of W went missing: the physical state ends it at the next poll.
    EXPECT_EQ(grounds_nav_directions(&s, static_cast<std::uint8_t>(1u << right), 0, &dropped, 1100), grounds_right);
    EXPECT_EQ(dropped, 1u << w);
    // The release of a taken key is swallowed and stops it at once.
    EXPECT_EQ(grounds_nav_event(&s, right, grounds_key_up, true, root, 1000), 1);
    EXPECT_EQ(grounds_nav_directions(&s, 0xFF, 0, &dropped, 1100), 0u);
    // A late release of W (taken earlier) is still the module's.
    EXPECT_EQ(grounds_nav_event(&s, w, grounds_key_up, true, root, 1000), 1);
    EXPECT_EQ(grounds_nav_event(&s, w, grounds_key_up, true, root, 1000), 0);

    // Not on the map (a text field of another screen has the focus): D goes to the game.
    EXPECT_EQ(grounds_nav_event(&s, d, grounds_key_down, false, 0, 1000), 0);
    EXPECT_EQ(grounds_nav_event(&s, d, grounds_key_down, true, root, 1000), 0)
        << "a key held since before the map was active stays the game's";
    EXPECT_EQ(grounds_nav_event(&s, d, grounds_key_up, true, root, 1000), 0);
    // Alt + key (WM_SYSKEYDOWN) is never taken.
    EXPECT_EQ(grounds_nav_event(&s, d, grounds_key_sysdown, false, root, 1000), 0);
    EXPECT_EQ(grounds_nav_event(&s, d, grounds_key_up, true, root, 1000), 0);

    // Another grounds root in front, or the map no longer active: the map stops scrolling,
    // while the taken key's messages stay swallowed until its release.
    EXPECT_EQ(grounds_nav_event(&s, right, grounds_key_down, false, root, 1000), 1);
    grounds_nav_context(&s, other);
    EXPECT_EQ(grounds_nav_directions(&s, 0xFF, 0, &dropped, 1100), 0u);
    EXPECT_EQ(grounds_nav_event(&s, right, grounds_key_down, true, other, 1000), 1);
    EXPECT_EQ(grounds_nav_directions(&s, 0xFF, 0, &dropped, 1100), 0u);
    EXPECT_EQ(grounds_nav_event(&s, right, grounds_key_up, true, 0, 1000), 1);
    EXPECT_EQ(grounds_nav_event(&s, right, grounds_key_down, false, root, 1000), 1);
    grounds_nav_context(&s, 0);
    EXPECT_EQ(grounds_nav_directions(&s, 0xFF, grounds_down, &dropped, 1100), grounds_down) << "the edge band still counts";
    EXPECT_EQ(grounds_nav_event(&s, -1, grounds_key_down, false, root, 1000), 0);
}

TEST(GroundsNavKeyState, APressOutrunsTheLaggingPhysicalState) {
    GroundsKeyState s;
    const int right = grounds_nav_index(0x27);
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << right);
    std::uint8_t dropped = 0;
    // Taken at 1000; the first polls still read the key up (Wine's copy of the async state).
    ASSERT_EQ(grounds_nav_event(&s, right, grounds_key_down, false, 0x5000000, 1000), 1);
    EXPECT_EQ(grounds_nav_directions(&s, 0, 0, &dropped, 1010), grounds_right);
    EXPECT_EQ(grounds_nav_directions(&s, 0, 0, &dropped, 1199), grounds_right);
    EXPECT_EQ(dropped, 0u);
    // Once read down, the next reading of up ends it at once, grace or not.
    EXPECT_EQ(grounds_nav_directions(&s, bit, 0, &dropped, 1040), grounds_right);
    EXPECT_EQ(grounds_nav_directions(&s, 0, 0, &dropped, 1050), 0u);
    EXPECT_EQ(dropped, bit);
    // A press whose key-up was missed and that no poll ever read down ends after the grace.
    ASSERT_EQ(grounds_nav_event(&s, right, grounds_key_up, true, 0x5000000, 1060), 1);
    ASSERT_EQ(grounds_nav_event(&s, right, grounds_key_down, false, 0x5000000, 2000), 1);
    EXPECT_EQ(grounds_nav_directions(&s, 0, 0, &dropped, 2000 + grounds_press_grace_ms), 0u);
    EXPECT_EQ(dropped, bit);
    // The tick count wraps around.
    ASSERT_EQ(grounds_nav_event(&s, right, grounds_key_up, true, 0x5000000, 2300), 1);
    ASSERT_EQ(grounds_nav_event(&s, right, grounds_key_down, false, 0x5000000, 0xFFFFFFF0u), 1);
    EXPECT_EQ(grounds_nav_directions(&s, 0, 0, &dropped, 0x10), grounds_right);
}
