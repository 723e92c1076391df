// The match labels' re-layout under Wine on the stand-in renderer: the world's activesim.dll
// recognised, its label texts classified by call site and drawn by the renderer glyph by
// glyph through the bitmap hook, which redraws each glyph larger at its label's new place:
// name labels moved apart, with their shadow first, the constant colour and the clip state
// the game's again afterwards; a glyph whose pixels the game rewrote is scaled anew; a text
// the module did not draw as a label stays as drawn.
#include "shim/core/export_table.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/startup.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/match_panel.h"
#include "shim/pipeline/texture_registry.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using u32 = std::uint32_t;
using i32 = std::int32_t;

HMODULE renderer = nullptr;
HMODULE sim = nullptr;
u32 base = 0;

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(renderer, name)));
}
using f0 = u32(__cdecl*)();
using f1 = u32(__cdecl*)(u32);
using f3 = u32(__cdecl*)(u32, u32, u32);
using f4 = u32(__cdecl*)(u32, u32, u32, u32);
using f5 = u32(__cdecl*)(u32, u32, u32, u32, u32);

u32 addr(const void* p) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)); }
u32& state(u32 offset) { return *reinterpret_cast<u32*>(static_cast<std::uintptr_t>(sgl.base + offset)); }

constexpr u32 pitch = 0xFF1E6E2Du, yellow = 0xFFFFE040u;
constexpr u32 name_font = 0x4AC5A, home_font = 0x406AC;

// A label as the module draws it: the call classified from the module's text call site, then
// the renderer's own sgl_DrawText (which the game reaches through our export).
void label(const char* text, i32 x, i32 y, u32 font, u32 site = 0x93C3F) {
    const u32 frame[5] = {base + site, static_cast<u32>(x), static_cast<u32>(y), addr(text), base + font};
    match_observe(static_cast<unsigned>(export_index("sgl_DrawText")), frame);
    real<f4>("sgl_DrawText")(static_cast<u32>(x), static_cast<u32>(y), addr(text), base + font);
}

// The native screen's pixels (640 x 480), read through a lock of the back buffer.
std::vector<u32> screen() {
    std::vector<u32> out(640 * 480);
    const u32 back = resolve(0xFFFFFFFFu);
    u32 info[5] = {};
    if (!back || !real<f3>("sgl_LockTexture")(back, addr(info), 1)) return {};
    for (u32 y = 0; y < 480; ++y)
        std::memcpy(&out[y * 640], reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(info[0])) + y * info[4],
                    640 * 4);
    real<f1>("sgl_UnlockTexture")(back);
    return out;
}

bool between(u32 v, u32 a, u32 b) {
    for (int sh = 0; sh < 24; sh += 8) {
        const u32 c = v >> sh & 0xFF, lo = (a >> sh & 0xFF) < (b >> sh & 0xFF) ? a >> sh & 0xFF : b >> sh & 0xFF,
                  hi = (a >> sh & 0xFF) < (b >> sh & 0xFF) ? b >> sh & 0xFF : a >> sh & 0xFF;
        if (c < lo || c > hi) return false;
    }
    return true;
}

class MatchLabels : public testing::Test {
protected:
    static void SetUpTestSuite() {
        renderer = LoadLibraryW((r3test::binaryDir() / "standin" / "R3REAL.dll").c_str());
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(attach_sgl(renderer));
        match_text_width = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_StrLen"));
        HWND window = CreateWindowExW(0, L"STATIC", L"labels", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        i32 desc[3] = {640, 480, 32};
        hd_render_set_screen_thread();
        ASSERT_EQ(real<f4>("sgl_InitScreen")(addr(window), 0, 0, addr(desc)), 1u);
        const fs::path dir = fs::temp_directory_path() / ("r3-labels-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(dir);
        fs::copy_file(r3test::binaryDir() / "world" / "parts" / "activesim", dir / "activesim.dll",
                      fs::copy_options::overwrite_existing);
        sim = LoadLibraryW((dir / "activesim.dll").c_str());
        ASSERT_NE(sim, nullptr);
        base = addr(sim);
    }
    void SetUp() override {
        real<f1>("sgl_SetRenderDest")(0);
        real<f1>("sgl_Set2dClippingMode")(0);
        real<f5>("sgl_FillSolidRect")(0, 0, 640, 480, pitch);
        real<f1>("sgl_SetConstantColor")(yellow);
        // A new 3D scene: the module recognised, no label placed yet.
        match_observe(static_cast<unsigned>(export_index("sgl_Begin3D")), nullptr);
    }
    // The classification of the last call ends with the next call observed: the other suites
    // of this process draw without one.
    void TearDown() override { match_observe(static_cast<unsigned>(export_index("sgl_Flip")), nullptr); }
};

TEST_F(MatchLabels, NameLabelsLargerApartWithTheirShadow) {
    label("Elber", 200, 150, name_font);
    label("Scholl", 200, 154, name_font);
    // After the labels the game's constant colour and clip state are its own again.
    EXPECT_EQ(state(sgl.layout.constant_color), yellow);
    EXPECT_EQ(state(sgl.layout.clip_mode), 0u);
    const std::vector<u32> px = screen();
    ASSERT_EQ(px.size(), 640u * 480u);
    const auto at = [&](i32 x, i32 y) { return px[static_cast<std::size_t>(y) * 640 + x]; };
    // "Elber" (40 wide) is 48 wide now, centred: glyphs of 10 x 17 from (196, 149), the ink
    // of its 8 x 14 cells scaled by nearest neighbour.
    EXPECT_EQ(at(196, 150), yellow);
    EXPECT_EQ(at(204, 164), yellow);
    EXPECT_EQ(at(196, 149), pitch);  // the cells' empty first row
    // The shadow one pixel right and down, between the ink and the pitch.
    const u32 shadow = at(205, 160);
    EXPECT_NE(shadow, pitch);
    EXPECT_TRUE(between(shadow, 0xFF121A20u, pitch)) << std::hex << shadow;
    EXPECT_EQ(at(200, 165), shadow);
    // "Scholl" would overlap it: one line (17) and 2 pixels below the scaled "Elber".
    EXPECT_EQ(at(199, 180), yellow);
    EXPECT_EQ(at(195, 173), yellow);
    const MatchNames& names = match_label_places();
    ASSERT_EQ(names.count, 2u);
    EXPECT_EQ(names.rect[0], (LabelRect{196, 149, 48, 17}));
    EXPECT_EQ(names.rect[1], (LabelRect{195, 172, 58, 17}));
    // Nothing outside the two labels' rectangles and their shadows.
    for (i32 y = 0; y < 480; ++y)
        for (i32 x = 0; x < 640; ++x) {
            const bool in = (x >= 196 && x < 245 && y >= 149 && y < 167) || (x >= 195 && x < 254 && y >= 172 && y < 190);
            if (!in) {
                ASSERT_EQ(at(x, y), pitch) << x << "," << y;
            }
        }
}

TEST_F(MatchLabels, TeamLabelsWithoutShadowAndOtherTextsAsDrawn) {
    // A team label keeps its left edge: 10 x 14 glyphs of its 8 x 12 cells from (8, 7).
    label("AB", 8, 8, home_font);
    // The same font from another call site is no label of the module: drawn 1:1.
    label("CD", 300, 300, home_font, 0x93C40);
    const std::vector<u32> px = screen();
    ASSERT_EQ(px.size(), 640u * 480u);
    const auto at = [&](i32 x, i32 y) { return px[static_cast<std::size_t>(y) * 640 + x]; };
    EXPECT_EQ(at(8, 8), yellow);
    EXPECT_EQ(at(16, 19), yellow);
    EXPECT_EQ(at(17, 19), pitch);   // the cell's empty column, and no shadow
    EXPECT_EQ(at(17, 20), pitch);
    EXPECT_EQ(at(18, 8), yellow);   // the second glyph 10 to the right
    EXPECT_EQ(match_label_places().count, 0u);
    // 1:1: ink 7 x 10 at (300, 301).
    EXPECT_EQ(at(300, 301), yellow);
    EXPECT_EQ(at(306, 310), yellow);
    EXPECT_EQ(at(307, 310), pitch);
    EXPECT_EQ(at(306, 311), pitch);
}

TEST_F(MatchLabels, AGlyphRewrittenByTheGameIsScaledAnew) {
    // A glyph texture of the game's own, drawn while a name label's call is under way.
    const u32 glyph = real<f3>("sgl_CreateMemoryTexture")(8, 14, 0x22);
    ASSERT_NE(glyph, 0u);
    const auto paint = [&](u32 v) {
        u32 info[5] = {};
        ASSERT_TRUE(real<f3>("sgl_LockTexture")(glyph, addr(info), 2));
        for (u32 y = 0; y < 14; ++y)
            for (u32 x = 0; x < 8; ++x)
                std::memcpy(reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(info[0])) + y * info[4] + 4 * x, &v, 4);
        real<f1>("sgl_UnlockTexture")(glyph);
    };
    const u32 frame[5] = {base + 0x93C3F, 100, 100, addr("x"), base + name_font};
    const auto draw = [&] {
        match_observe(static_cast<unsigned>(export_index("sgl_DrawText")), frame);
        real<f3>("sgl_DrawBitmapRect")(glyph, 100, 100);
    };
    paint(0xFFFFFFFFu);
    draw();
    std::vector<u32> px = screen();
    ASSERT_EQ(px.size(), 640u * 480u);
    // 8 x 14 at (100, 100) becomes 10 x 17 at (99, 99), all ink.
    EXPECT_EQ(px[99 * 640 + 99], yellow);
    EXPECT_EQ(px[115 * 640 + 108], yellow);
    // The game clears the glyph's alpha: the next draw leaves the pitch as it is.
    real<f5>("sgl_FillSolidRect")(0, 0, 640, 480, pitch);
    paint(0x00FFFFFFu);
    match_observe(static_cast<unsigned>(export_index("sgl_Begin3D")), nullptr);
    draw();
    px = screen();
    EXPECT_EQ(px[99 * 640 + 99], pitch);
    EXPECT_EQ(px[115 * 640 + 108], pitch);
    // The game frees its glyph: the scaled copy goes with it; at sgl_FreeAllTextures all go.
    const unsigned kept = match_glyphs_kept();
    ASSERT_GE(kept, 1u);
    hd_render_forget(glyph);
    real<f1>("sgl_FreeTexture")(glyph);
    EXPECT_EQ(match_glyphs_kept(), kept - 1);
    label("Kahn", 300, 200, name_font);
    EXPECT_GE(match_glyphs_kept(), 1u);
    hd_render_forget_all();
    EXPECT_EQ(match_glyphs_kept(), 0u);
}

}  // namespace
