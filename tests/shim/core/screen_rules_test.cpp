/*
 * Tests the shim's screen decisions as plain functions of their inputs, with no window and no
 * renderer loaded. The scene switch tests start from one set of facts that allows reusing the
 * display mode, and change it to reach either a refusal or another allowed combination. The others
 * check the limits of the independent render size and that the renderer's layout data loads.
 */
#include "shim/core/screen_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A scene switch on which the display mode may be reused: a windowed Direct3D screen in a
// 1024 x 768 display mode, switching to another 640 x 480 screen of the same window.
SceneSwitchFacts reusable() {
    SceneSwitchFacts f;
    f.attached = true;
    f.have_current = true;
    f.have_window = true;
    f.objects_readable = true;
    f.d3d_class = 0x100682A0;
    f.method_slot_intact = true;
    f.game_window = 0x10042;
    // In order: class, window, full screen, width, height, depth, back buffer width and height.
    // The class equals d3d_class and the window equals game_window, as reuse requires.
    f.current = {0x100682A0, 0x10042, 0, 640, 480, 16, 1024, 768};
    // Both objects start equal, so a case that changes one of them creates exactly one difference.
    // The switch byte and word keep their defaults, and setting either one refuses the reuse.
    f.next = f.current;
    f.mode_width = 1024;
    f.mode_height = 768;
    f.mode_depth = 16;
    f.client_width = 1024;
    f.client_height = 768;
    return f;
}

TEST(SceneSwitch, EachConditionBrokenAlonePassesTheCallUnchanged) {
    // The starting facts must allow reuse, or the refusals below would prove nothing about the
    // condition each case names.
    ASSERT_TRUE(scene_switch_reuses_mode(reusable()));
    struct Case {
        const char* broken;
        std::function<void(SceneSwitchFacts&)> change;
    } cases[] = {
        {"not attached", [](auto& f) { f.attached = false; }},
        {"no current screen object", [](auto& f) { f.have_current = false; }},
        {"no game window", [](auto& f) { f.have_window = false; }},
        {"objects unreadable", [](auto& f) { f.objects_readable = false; }},
        {"current is no Direct3D screen", [](auto& f) { f.current.cls = 0x100682A4; f.next.cls = 0x100682A4; }},
        {"method slot changed", [](auto& f) { f.method_slot_intact = false; }},
        {"current belongs to another window", [](auto& f) { f.current.window = 0x10044; }},
        {"current is full screen", [](auto& f) { f.current.fullscreen = 1; }},
        {"renderer byte set", [](auto& f) { f.switch_byte = 1; }},
        {"new object of another class", [](auto& f) { f.next.cls = 0x10068300; }},
        {"new object of another window", [](auto& f) { f.next.window = 0x10044; }},
        {"new object full screen", [](auto& f) { f.next.fullscreen = 1; }},
        {"renderer word set", [](auto& f) { f.switch_word = 0x80000000u; }},
        {"new object 639 wide", [](auto& f) { f.next.width = 639; }},
        {"new object 481 high", [](auto& f) { f.next.height = 481; }},
        {"new object of other depth", [](auto& f) { f.next.depth = 32; }},
        {"display mode 1280 x 1024", [](auto& f) {
             // Mode, back buffers and client all move to 1280 x 1024 together. They still agree
             // with each other, so only the size of the mode can cause the refusal.
             f.mode_width = 1280; f.mode_height = 1024;
             f.current.back_width = f.next.back_width = 1280; f.current.back_height = f.next.back_height = 1024;
             f.client_width = 1280; f.client_height = 1024; }},
        {"display mode 800 x 768", [](auto& f) { f.mode_width = 800; }},
        {"empty client width", [](auto& f) { f.client_width = 0; }},
        {"negative client height", [](auto& f) { f.client_height = -768; }},
        {"back buffers differ in width", [](auto& f) { f.next.back_width = 1023; }},
        {"back buffers differ in height", [](auto& f) { f.current.back_height = 767; }},
        {"client neither back buffer nor mode", [](auto& f) {
             // The back buffers agree at 640 x 480, but neither the 1024 x 768 mode nor the 1440 x
             // 1080 client matches them.
             f.current.back_width = f.next.back_width = 640; f.current.back_height = f.next.back_height = 480;
             f.client_width = 1440; f.client_height = 1080; }},
    };
    for (const auto& c : cases) {
        // Fresh facts for every case, so that changes do not add up.
        SceneSwitchFacts f = reusable();
        c.change(f);
        EXPECT_FALSE(scene_switch_reuses_mode(f)) << c.broken;
    }
}

// One match with the back buffer is enough. In the first row the mode matches and the client does
// not; in the second the client matches and the mode does not.
TEST(SceneSwitch, ReusesWhenClientOrModeMatchesBackBuffer) {
    struct Case {
        const char* what;
        std::int32_t mode_w, mode_h, back_w, back_h, client_w, client_h;
    } cases[] = {
        {"back buffer is the mode, client larger", 1024, 768, 1024, 768, 1440, 1080},
        {"back buffer is the client, mode 800 x 600", 800, 600, 1024, 768, 1024, 768},
        {"800 x 600 throughout", 800, 600, 800, 600, 800, 600},
    };
    for (const auto& c : cases) {
        SceneSwitchFacts f = reusable();
        f.mode_width = c.mode_w;
        f.mode_height = c.mode_h;
        // Both objects get the same back buffer, because a difference between them refuses the
        // reuse by itself.
        f.current.back_width = f.next.back_width = c.back_w;
        f.current.back_height = f.next.back_height = c.back_h;
        f.client_width = c.client_w;
        f.client_height = c.client_h;
        EXPECT_TRUE(scene_switch_reuses_mode(f)) << c.what;
    }
}

// Accepted widths run from 640 to 4096 and heights from 480 to 4096, both ends included; the rows
// at 639, 479 and 4097 lie just outside.
TEST(IndependentRenderSize, OnlyForUsableRequests) {
    struct Case {
        bool attached, window;
        std::int32_t w, h;
        bool client;
        // Height times 65536 plus width, so 1024 x 768 gives 768 * 65536 + 1024 = 50332672. Zero
        // means the request is refused.
        std::uint32_t expected;
    } cases[] = {
        {true, true, 640, 480, true, 480u * 65536 + 640},
        {true, true, 4096, 4096, true, 4096u * 65536 + 4096},
        {true, true, 1024, 768, true, 768u * 65536 + 1024},
        {true, true, 639, 480, true, 0},
        {true, true, 640, 479, true, 0},
        {true, true, 4097, 768, true, 0},
        {true, true, 1024, 4097, true, 0},
        {true, true, 0, 0, true, 0},  // no screen description
        {false, true, 640, 480, true, 0},
        {true, false, 640, 480, true, 0},
        {true, true, 640, 480, false, 0},  // GetClientRect of the renderer not redirected
    };
    for (const auto& c : cases) {
        EXPECT_EQ(independent_render_size(c.attached, c.window, c.w, c.h, c.client), c.expected) << c.w << "x" << c.h;
    }
}

TEST(RendererLayout, LoadsFromBuildData) {
    RendererLayout l;
    ASSERT_TRUE(renderer_layout_load(&l));
    EXPECT_NE(l.screen_object_pointer, 0u);
    EXPECT_NE(l.d3d_screen_class, 0u);
    // The back buffer height is a 4-byte field, and a copy of size bytes must contain it whole.
    EXPECT_GE(l.object.size, l.object.back_height + 4);
    // The two call sites must be different places; the same address twice would leave one of them
    // out.
    EXPECT_NE(l.client_rect_call_site[0], l.client_rect_call_site[1]);
    // A null target is refused with false instead of being written to.
    EXPECT_FALSE(renderer_layout_load(nullptr));
}

}  // namespace
