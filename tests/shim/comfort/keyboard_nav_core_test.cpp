#include "shim/comfort/keyboard_nav_core.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(KeyboardNavRole, PicturePairsAndTheUsableBit) {
    struct Case {
        std::uint16_t a, b, state;
        int role;
    } cases[] = {
        {1002, 1003, 0x8, 1},    {1086, 2511, 0x8, 1},  {1226, 1227, 0x8, 2},   {1270, 1271, 0xFF, 2},
        {1272, 1273, 0x8, 1},    {2591, 2513, 0x8, 1},  {2512, 2513, 0x8, 1},   {2893, 2894, 0x8, 1},
        {2895, 2896, 0x8, 2},    {2911, 2912, 0x8, 2},
        {1003, 1002, 0x8, 0},    // the pair in the other order is no known button
        {2913, 2914, 0x8, 0},    {1002, 1004, 0x8, 0},
        {1002, 1003, 0x0, 0},    // not usable (state bit 3 clear)
        {1226, 1227, 0xF7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyboard_nav_role(c.a, c.b, c.state), c.role) << c.a << "," << c.b << " state " << c.state;
}

TEST(KeyboardNavChoose, OnlyAUniqueButtonOfTheRole) {
    const KeyboardNavCandidate two_confirm_one_cancel[] = {
        {0x100, 5, 1, 10, 1}, {0x200, 6, 1, 11, 1}, {0x300, 7, 1, 12, 2}};
    unsigned index = 99;
    EXPECT_EQ(keyboard_nav_choose(two_confirm_one_cancel, 3, keyboard_nav_role_confirm, &index), 0);
    EXPECT_EQ(index, 99u);
    EXPECT_EQ(keyboard_nav_choose(two_confirm_one_cancel, 3, keyboard_nav_role_cancel, &index), 1);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(keyboard_nav_choose(two_confirm_one_cancel, 2, keyboard_nav_role_cancel, &index), 0);
    EXPECT_EQ(keyboard_nav_choose(two_confirm_one_cancel, 0, keyboard_nav_role_confirm, &index), 0);
    EXPECT_EQ(keyboard_nav_choose(two_confirm_one_cancel, 3, keyboard_nav_role_none, &index), 0)
        << "buttons without a role are never pressed";
}

TEST(KeyboardNavKeyEvent, PressRepeatsAndRelease) {
    // An accepted press: its repeats and its release never reach the game.
    KeyboardNavKeyState s;
    EXPECT_EQ(keyboard_nav_key_event(&s, true, false), keyboard_nav_act);
    s.accepted = true;
    EXPECT_EQ(keyboard_nav_key_event(&s, true, true), keyboard_nav_swallow);
    EXPECT_EQ(keyboard_nav_key_event(&s, true, true), keyboard_nav_swallow);
    EXPECT_EQ(keyboard_nav_key_event(&s, false, true), keyboard_nav_swallow);
    EXPECT_FALSE(s.held);
    EXPECT_FALSE(s.accepted);
    // The next release without a press goes to the game.
    EXPECT_EQ(keyboard_nav_key_event(&s, false, true), keyboard_nav_pass);

    // A press the module did not take: everything about it reaches the game.
    EXPECT_EQ(keyboard_nav_key_event(&s, true, false), keyboard_nav_act);
    EXPECT_EQ(keyboard_nav_key_event(&s, true, true), keyboard_nav_pass);
    EXPECT_EQ(keyboard_nav_key_event(&s, false, true), keyboard_nav_pass);

    // A key already down when we first see it (pressed in another window) is not acted on,
    // and neither are its repeats.
    EXPECT_EQ(keyboard_nav_key_event(&s, true, true), keyboard_nav_pass);
    EXPECT_EQ(keyboard_nav_key_event(&s, true, true), keyboard_nav_pass);
    EXPECT_EQ(keyboard_nav_key_event(&s, false, true), keyboard_nav_pass);
    EXPECT_EQ(keyboard_nav_key_event(nullptr, true, false), keyboard_nav_pass);
}
