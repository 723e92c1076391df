// The draw hooks on the stand-in renderer under Wine: scripted 2D drawing through the
// renderer's exports (which reach the hooks through its method tables) against an HD
// picture the test computes itself from the HD size rule, the 1.6 line scaling and the
// HD clip rectangles; what counts as missed; the opaque coverage; the lock hooks; and
// that the shim's own renderer calls pass the hooks by.
#include "shim/pipeline/texture_registry.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/pipeline/draw_hooks.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/sgl_hooks.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using u32 = std::uint32_t;
using i32 = std::int32_t;

HMODULE renderer = nullptr;
HWND window = nullptr;

// Looks the export up by name at each call. F has to match the export's argument count, because a
// __cdecl caller pushes and removes the words itself; a misspelt name yields a null pointer and
// the call through it crashes.
template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(renderer, name)));
}
using f0 = u32(__cdecl*)();
using f1 = u32(__cdecl*)(u32);
using f2 = u32(__cdecl*)(u32, u32);
using f3 = u32(__cdecl*)(u32, u32, u32);
using f4 = u32(__cdecl*)(u32, u32, u32, u32);
using f5 = u32(__cdecl*)(u32, u32, u32, u32, u32);
using f6 = u32(__cdecl*)(u32, u32, u32, u32, u32, u32);

// The exports take pointers as plain 32-bit words, so the narrowing loses nothing in this 32-bit
// x86 process.
u32 addr(const void* p) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)); }

// Pixels are stored row by row without padding, so a 1024 wide picture has a pitch of 4096 bytes.
struct Picture {
    u32 w = 0, h = 0;
    std::vector<u32> px;
    Picture(u32 width, u32 height, u32 v = 0) : w(width), h(height), px(static_cast<std::size_t>(width) * height, v) {}
    // There is no bounds check here: the reference routines test coordinates against a clip before
    // they write.
    u32& at(i32 x, i32 y) { return px[static_cast<std::size_t>(y) * w + x]; }
};

// Half-open rectangle: l and t are inside, r and b are the first column and row outside.
struct Clip {
    i32 l, t, r, b;
    // Rectangles that do not meet give r <= l or b <= t. That needs no special case, since in() is
    // then false for any point and the loops of ref_fill run zero times.
    Clip cut(const Clip& o) const {
        return Clip{l > o.l ? l : o.l, t > o.t ? t : o.t, r < o.r ? r : o.r, b < o.b ? b : o.b};
    }
    bool in(i32 x, i32 y) const { return x >= l && x < r && y >= t && y < b; }
};
const Clip screen_hd{0, 0, 1024, 768};

// The reference of what the renderer draws, at HD coordinates.
void ref_fill(Picture& p, const Clip& c, i32 x, i32 y, i32 w, i32 h, u32 color) {
    // Position and size arrive already mapped to HD, so the far edge is the mapped start plus the
    // mapped size, not the mapped logical far edge.
    const Clip r = c.cut(Clip{x, y, x + w, y + h});
    for (i32 j = r.t; j < r.b; ++j)
        for (i32 i = r.l; i < r.r; ++i) p.at(i, j) = color;
}
// Bresenham's line with both end points drawn. dy is held negative so that one error term serves
// both axes. For (8,11) to (480,338), dx is 472, dy is -327 and err starts at 145; e2 = 290 passes
// both tests, so the first step is diagonal, to (9,12), and err becomes 290.
void ref_line(Picture& p, const Clip& c, long x0, long y0, long x1, long y1, u32 color) {
    long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        // Clipping drops single pixels and leaves the stepping alone, so a clipped line keeps the
        // same pixels as an unclipped one inside the clip.
        if (c.in(static_cast<i32>(x0), static_cast<i32>(y0))) p.at(static_cast<i32>(x0), static_cast<i32>(y0)) = color;
        // Tested after plotting, so the end point is drawn and a line of zero length still sets
        // one pixel.
        if (x0 == x1 && y0 == y1) break;
        // Taken once before both tests, because the first branch changes err and the second must
        // judge the old value.
        const long e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
}
// Pixels whose source lies outside s are skipped and leave the destination as it was. p and s may
// be the same picture: rows and columns rise, so a copy shifted to the right reads back pixels it
// has just written.
void ref_copy(Picture& p, const Clip& c, const Picture& s, i32 dx, i32 dy, i32 sx, i32 sy, i32 w, i32 h) {
    for (i32 j = 0; j < h; ++j)
        for (i32 i = 0; i < w; ++i)
            if (c.in(dx + i, dy + j) && sx + i >= 0 && sy + j >= 0 && sx + i < static_cast<i32>(s.w) &&
                sy + j < static_cast<i32>(s.h))
                p.at(dx + i, dy + j) = s.px[static_cast<std::size_t>(sy + j) * s.w + sx + i];
}
// Nearest-neighbour upscaling by its definition.
Picture nearest(const Picture& s) {
    Picture d(static_cast<u32>(hd(static_cast<i32>(s.w))), static_cast<u32>(hd(static_cast<i32>(s.h))));
    // Samples at pixel centres in integers: column x reads source column floor((2x+1) * s.w / (2 *
    // d.w)). From 40 to 64 columns, x = 0 to 7 read 0, 0, 1, 2, 2, 3, 4, 4, so five source columns
    // become eight. The index stays below s.w because 2x+1 is less than 2 * d.w.
    for (u32 y = 0; y < d.h; ++y)
        for (u32 x = 0; x < d.w; ++x)
            d.px[y * d.w + x] = s.px[((2 * y + 1) * s.h / (2 * d.h)) * s.w + (2 * x + 1) * s.w / (2 * d.w)];
    return d;
}

// A renderer texture together with the pixels it should hold. A test that writes to the texture
// through a lock has to change pic as well, or references built from it go stale.
struct Texture {
    u32 handle = 0;
    Picture pic;
};

// A 32-bit texture with significant alpha (so it is upsampled by nearest neighbour),
// filled through a write lock from the game's side.
Texture texture(u32 w, u32 h, u32 seed, u32 alpha = 0x80) {
    Texture t{real<f3>("sgl_CreateMemoryTexture")(w, h, 2), Picture(w, h)};
    // The lock fills this in: word 0 is used as the address of the pixels and word 4 as the row
    // pitch in bytes.
    u32 info[5] = {};
    // On a failed create or lock the picture stays all zero; after a failed create the handle is 0
    // too.
    if (!t.handle || !real<f3>("sgl_LockTexture")(t.handle, addr(info), 2)) return t;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            // Red follows x, green follows y and blue is x ^ y, so a shifted or swapped copy shows
            // up; the seed moves red and green to tell textures apart. With seed 3, pixel (1,2)
            // has red 40, green 127 and blue 3, giving 0x80287F03.
            const u32 v = alpha << 24 | ((x * 37 + seed) & 255) << 16 | ((y * 53 + seed * 7) & 255) << 8 | ((x ^ y) & 255);
            t.pic.px[y * w + x] = v;
            // Rows are stepped by the pitch from the lock, which need not equal 4 * w.
            std::memcpy(reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(info[0])) + y * info[4] + 4 * x, &v, 4);
        }
    real<f1>("sgl_UnlockTexture")(t.handle);
    return t;
}

// Reads back the whole HD frame. The check does not stop the test, so a refused copy hands on an
// all-zero picture.
Picture frame() {
    Picture p(1024, 768);
    EXPECT_EQ(hd_render_copy_frame(p.px.data(), 1024, 768, 4096), 1);
    return p;
}

// Counts pixels that differ in any of the 32 bits, alpha included, and describes the first one.
// The increment sits behind the comparison, so it runs for differing pixels alone. Both pictures
// need the same size, as got is indexed with the width of want.
unsigned mismatches(const Picture& got, const Picture& want, std::string* first) {
    unsigned n = 0;
    for (u32 y = 0; y < want.h; ++y)
        for (u32 x = 0; x < want.w; ++x)
            if (got.px[y * want.w + x] != want.px[y * want.w + x] && n++ == 0)
                *first = std::to_string(x) + "," + std::to_string(y) + ": got " + std::to_string(got.px[y * want.w + x]) +
                         " want " + std::to_string(want.px[y * want.w + x]);
    return n;
}

// The counters keep running from test to test, so tests mostly take a snapshot and compare
// differences.
HdRenderStats now() {
    HdRenderStats s;
    hd_render_get_stats(&s);
    return s;
}

// Renderer, window and screen are set up once and shared by all tests of the suite. Textures and
// shadows a test leaves behind are still there for the next one; SetUp resets just the drawing
// state and the picture.
class Replay : public testing::Test {
protected:
    static void SetUpTestSuite() {
        renderer = LoadLibraryW((r3test::binaryDir() / "standin" / "R3REAL.dll").c_str());
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(attach_sgl(renderer));
        window = CreateWindowExW(0, L"STATIC", L"replay", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        i32 desc[3] = {640, 480, 32};
        // Marks the calling thread as the screen thread. The tests run on this same thread, and
        // the test that frees from another thread depends on the difference.
        hd_render_set_screen_thread();
        ASSERT_EQ(real<f4>("sgl_InitScreen")(addr(window), 0, 0, addr(desc)), 1u);
    }
    void SetUp() override {
        // Destination and clipping go back to their defaults before the fill; otherwise the black
        // could land in a texture or be cut by a clip left over from the previous test. The opaque
        // black is the colour the reference pictures start from.
        real<f1>("sgl_SetRenderDest")(0);
        real<f1>("sgl_Set2dClippingMode")(0);
        real<f0>("sgl_ResetClipper")();
        real<f5>("sgl_FillSolidRect")(0, 0, 640, 480, 0xFF000000);
    }
};

// Each renderer call is paired with its reference step in the same order, since later drawing
// overlaps earlier drawing.
TEST_F(Replay, ScriptedMenuIsPixelExact) {
    // Taken after the fill in SetUp, so that fill is not part of the differences checked at the
    // end.
    const HdRenderStats before = now();
    Texture a = texture(40, 30, 3);
    Texture c = texture(640, 480, 11);
    Picture ref(1024, 768, 0xFF000000);
    // Textures are scaled once as a whole; the draws below then copy HD pixels one to one from
    // these pictures.
    const Picture a_hd = nearest(a.pic), c_hd = nearest(c.pic);

    real<f5>("sgl_FillSolidRect")(13, 17, 101, 53, 0xFFC03020);
    ref_fill(ref, screen_hd, hd(13), hd(17), hd(101), hd(53), 0xFFC03020);
    real<f3>("sgl_DrawBitmapRect")(a.handle, 200, 101);
    ref_copy(ref, screen_hd, a_hd, hd(200), hd(101), 0, 0, static_cast<i32>(a_hd.w), static_cast<i32>(a_hd.h));
    real<f5>("sgl_DrawLine")(5, 7, 300, 211, 0xFF00FF00);
    ref_line(ref, screen_hd, std::lround(5 * 1.6f), std::lround(7 * 1.6f), std::lround(300 * 1.6f),
             std::lround(211 * 1.6f), 0xFF00FF00);
    real<f5>("sgl_DrawLine")(633, 3, 10, 470, 0xFF0000FF);
    ref_line(ref, screen_hd, std::lround(633 * 1.6f), std::lround(3 * 1.6f), std::lround(10 * 1.6f),
             std::lround(470 * 1.6f), 0xFF0000FF);
    real<f1>("sgl_SetRenderSource")(a.handle);
    // The arguments are destination x and y, source x and y, width and height, the order ref_copy
    // uses too.
    real<f6>("sgl_Blt")(401, 303, 3, 5, 21, 15);
    ref_copy(ref, screen_hd, a_hd, hd(401), hd(303), hd(3), hd(5), hd(21), hd(15));

    // Clipped to the clip rectangle: the HD clip rectangle is its corners mapped.
    real<f4>("sgl_SetClipRect_4i")(51, 61, 251, 199);
    real<f1>("sgl_Set2dClippingMode")(1);
    // The rectangle is given by its edges, so all four values are mapped as positions, unlike the
    // fills, whose last two are sizes.
    const Clip clip_hd = screen_hd.cut(Clip{hd(51), hd(61), hd(251), hd(199)});
    real<f5>("sgl_FillSolidRect")(30, 50, 100, 100, 0xFF2040FF);
    ref_fill(ref, clip_hd, hd(30), hd(50), hd(100), hd(100), 0xFF2040FF);
    real<f3>("sgl_DrawBitmapRect")(a.handle, 240, 190);
    ref_copy(ref, clip_hd, a_hd, hd(240), hd(190), 0, 0, static_cast<i32>(a_hd.w), static_cast<i32>(a_hd.h));

    // Region-clipped: every clipper rectangle mapped, for the blit with rectangle list and
    // a fill under clip mode 2.
    real<f1>("sgl_Set2dClippingMode")(2);
    const Clip rects[] = {{500, 10, 561, 50}, {570, 21, 603, 83}, {100, 400, 107, 479}};
    for (const Clip& r : rects) real<f4>("sgl_AddClipRect_4i")(r.l, r.t, r.r, r.b);
    real<f1>("sgl_SetRenderSource")(c.handle);
    // A single list entry covering the screen, so what limits the blit is the clipper's three
    // rectangles.
    RECT list[1] = {{0, 0, 640, 480}};
    real<f2>("sgl_Blt_RC")(addr(list), 1);
    for (const Clip& r : rects) {
        const Clip m{hd(r.l), hd(r.t), hd(r.r), hd(r.b)};
        // Source and destination positions are equal: the blit takes from the screen-sized texture
        // the part lying under each rectangle.
        ref_copy(ref, screen_hd, c_hd, m.l, m.t, m.l, m.t, m.r - m.l, m.b - m.t);
    }
    // Spans 550 to 590 across and 40 to 70 down, so it is split: it meets the first rectangle in
    // 550 to 561, the second in 570 to 590, and misses the third.
    real<f5>("sgl_FillSolidRect")(550, 40, 40, 30, 0xFFFFFFFF);
    for (const Clip& r : rects)
        ref_fill(ref, screen_hd.cut(Clip{hd(r.l), hd(r.t), hd(r.r), hd(r.b)}), hd(550), hd(40), hd(40), hd(30),
                 0xFFFFFFFF);

    // An 8-bit colour-keyed sprite with its own palette: its shadow keeps the indices and
    // takes the palette, so the key leaves the same pixels out at HD size.
    real<f1>("sgl_Set2dClippingMode")(0);
    const u32 sprite = real<f3>("sgl_CreateMemoryTexture")(13, 9, 0x08000000);
    ASSERT_NE(sprite, 0u);
    std::vector<u32> palette(256);
    // Red equals the index, so no two entries share a colour and the key can match index 3 alone.
    // Entry 3 is 0xFF03FC15, which makes the key 0x03FC15.
    for (u32 i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | (i * 7 & 255);
    ASSERT_EQ(real<f2>("sgl_ChangePalette")(sprite, addr(palette.data())), 1u);
    ASSERT_EQ(real<f2>("sgl_SetColorKey")(sprite, palette[3] & 0xFFFFFFu), 1u);
    Picture idx(13, 9);
    u32 info[5] = {};
    ASSERT_EQ(real<f3>("sgl_LockTexture")(sprite, addr(info), 2), 1u);
    for (u32 y = 0; y < 9; ++y)
        for (u32 x = 0; x < 13; ++x) {
            // Index 3, the keyed one, forms a diagonal pattern. The other values reach at most 12
            // * 19 + 8 = 236 and so fit in a byte.
            idx.px[y * 13 + x] = (x + 2 * y) % 4 == 0 ? 3 : x * 19 + y;
            reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(info[0]))[y * info[4] + x] =
                static_cast<unsigned char>(idx.px[y * 13 + x]);
        }
    real<f1>("sgl_UnlockTexture")(sprite);
    real<f3>("sgl_DrawBitmapRect")(sprite, 600, 440);
    // The indices are scaled and the palette is applied afterwards, the same order as in the
    // shadow.
    const Picture idx_hd = nearest(idx);
    for (u32 y = 0; y < idx_hd.h; ++y)
        for (u32 x = 0; x < idx_hd.w; ++x) {
            const u32 colour = palette[idx_hd.px[y * idx_hd.w + x]];
            const i32 px = hd(600) + static_cast<i32>(x), py = hd(440) + static_cast<i32>(y);
            // The key is compared without alpha, on the low 24 bits.
            if ((colour & 0xFFFFFFu) != (palette[3] & 0xFFFFFFu) && screen_hd.in(px, py)) ref.at(px, py) = colour;
        }

    std::string first;
    EXPECT_EQ(mismatches(frame(), ref, &first), 0u) << first;
    const HdRenderStats after = now();
    EXPECT_EQ(after.missed, before.missed);
    // The fills are the plain one, the one under the clip rectangle and the one under the clipper.
    EXPECT_EQ(after.fill - before.fill, 3u);
    EXPECT_EQ(after.bitmap - before.bitmap, 3u);
    EXPECT_EQ(after.line - before.line, 2u);
    EXPECT_EQ(after.blit - before.blit, 2u);
    // The rectangle-list blit and the fill under mode 2 count as complex; the draws under mode 1
    // do not.
    EXPECT_EQ(after.complex - before.complex, 2u);
    EXPECT_EQ(after.main_width, 640u);
    EXPECT_EQ(after.main_height, 480u);
}

// The renderer's copies at the edges: sprites hanging over every side of the screen, a
// 32-bit colour key, a blit reaching past its source, and a blit within one texture whose
// rectangles overlap (copied pixel by pixel in rising order, so it repeats its first
// columns); the HD frame against the per-pixel rule at HD size.
TEST_F(Replay, EdgesKeysAndOverlappingCopies) {
    Texture a = texture(40, 30, 21);
    const u32 key = 0x123456;
    u32 info[5] = {};
    ASSERT_EQ(real<f3>("sgl_LockTexture")(a.handle, addr(info), 2), 1u);
    for (u32 y = 0; y < 30; ++y)
        for (u32 x = 0; x < 40; ++x)
            if ((x + y) % 5 == 0) {
                // Key pixels go into both the picture and the texture. Their alpha of 0x80 must
                // not stop them from matching the 24-bit key.
                a.pic.px[y * 40 + x] = 0x80000000u | key;
                std::memcpy(reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(info[0])) + y * info[4] + 4 * x,
                            &a.pic.px[y * 40 + x], 4);
            }
    real<f1>("sgl_UnlockTexture")(a.handle);
    ASSERT_EQ(real<f2>("sgl_SetColorKey")(a.handle, key), 1u);
    Texture panel = texture(64, 20, 5);
    Picture panel_hd = nearest(panel.pic);
    Picture ref(1024, 768, 0xFF000000);
    // Has to follow the loop above, so that the scaled picture contains the key pixels.
    const Picture a_hd = nearest(a.pic);
    const auto keyed_copy = [&](i32 x, i32 y) {
        for (i32 j = 0; j < static_cast<i32>(a_hd.h); ++j)
            for (i32 i = 0; i < static_cast<i32>(a_hd.w); ++i) {
                const u32 v = a_hd.px[static_cast<std::size_t>(j) * a_hd.w + i];
                if ((v & 0xFFFFFFu) != key && screen_hd.in(x + i, y + j)) ref.at(x + i, y + j) = v;
            }
    };
    // The first four hang over the corners of the 640 by 480 screen, for example 620 + 40 = 660
    // across; the last lies fully inside. Negative positions travel as wrapped 32-bit words.
    const i32 spots[][2] = {{-7, -5}, {620, -11}, {-13, 465}, {625, 470}, {300, 200}};
    for (const auto& at : spots) {
        real<f3>("sgl_DrawBitmapRect")(a.handle, static_cast<u32>(at[0]), static_cast<u32>(at[1]));
        keyed_copy(hd(at[0]), hd(at[1]));
    }
    // Source rectangles partly outside the source, on each side.
    real<f1>("sgl_SetRenderSource")(panel.handle);
    // The panel is 64 by 20, so of the 30 by 20 pixels asked for from (50,10) just 14 by 10 exist;
    // the rest of the destination must stay untouched.
    real<f6>("sgl_Blt")(100, 100, 50, 10, 30, 20);
    ref_copy(ref, screen_hd, panel_hd, hd(100), hd(100), hd(50), hd(10), hd(30), hd(20));
    // Here the first 6 columns and 4 rows lie before the source, so the drawn part begins further
    // right and down than the given destination.
    real<f6>("sgl_Blt")(200, 100, static_cast<u32>(-6), static_cast<u32>(-4), 20, 12);
    ref_copy(ref, screen_hd, panel_hd, hd(200), hd(100), hd(-6), hd(-4), hd(20), hd(12));
    // Within one texture, overlapping, then the texture onto the screen.
    real<f1>("sgl_SetRenderDest")(panel.handle);
    // The copy goes 3 columns to the right within the same rows, so from the fourth column on it
    // rereads its own output.
    real<f6>("sgl_Blt")(3, 4, 0, 4, 40, 12);
    // Drawing has to return to the screen before the panel is shown, or the next draw would go
    // into the panel itself.
    real<f1>("sgl_SetRenderDest")(0);
    // The overlapping copy is repeated on the HD picture in place. Scaling the logical result
    // again would be a different picture, because the repeat here is hd(3) columns wide.
    ref_copy(panel_hd, Clip{0, 0, static_cast<i32>(panel_hd.w), static_cast<i32>(panel_hd.h)}, panel_hd, hd(3), hd(4), 0,
             hd(4), hd(40), hd(12));
    real<f3>("sgl_DrawBitmapRect")(panel.handle, 400, 300);
    ref_copy(ref, screen_hd, panel_hd, hd(400), hd(300), 0, 0, static_cast<i32>(panel_hd.w), static_cast<i32>(panel_hd.h));

    std::string first;
    EXPECT_EQ(mismatches(frame(), ref, &first), 0u) << first;
}

TEST_F(Replay, WhatCountsAsMissed) {
    // A 16-bit source has no shadow.
    const u32 wide = real<f3>("sgl_CreateMemoryTexture")(16, 16, 0x10000000);
    ASSERT_NE(wide, 0u);
    // Read after the texture has been created, so that just the blit is measured.
    u32 missed = now().missed;
    real<f1>("sgl_SetRenderSource")(wide);
    real<f6>("sgl_Blt")(10, 10, 0, 0, 16, 16);
    EXPECT_EQ(now().missed, missed + 1);

    // 512 clipper rectangles replay; 513 are refused.
    real<f1>("sgl_Set2dClippingMode")(2);
    // One-pixel rectangles side by side in row 0, so that their number is what gets tested.
    for (i32 i = 0; i < 512; ++i) real<f4>("sgl_AddClipRect_4i")(i, 0, i + 1, 1);
    const u32 complex = now().complex;
    missed = now().missed;
    real<f5>("sgl_FillSolidRect")(0, 0, 640, 2, 0xFF102030);
    EXPECT_EQ(now().missed, missed);
    EXPECT_EQ(now().complex, complex + 1);
    // The clipper still holds the 512 from above, so this one makes 513.
    real<f4>("sgl_AddClipRect_4i")(600, 0, 601, 1);
    real<f5>("sgl_FillSolidRect")(0, 0, 640, 2, 0xFF102030);
    EXPECT_EQ(now().missed, missed + 1);
    // A refused fill raises missed and leaves complex where the previous fill put it.
    EXPECT_EQ(now().complex, complex + 1);
    real<f1>("sgl_Set2dClippingMode")(0);

    // Hardware operations that cannot be mirrored.
    const u32 video = real<f0>("sgl_CreateHardwareTexture")();
    ASSERT_NE(video, 0u);
    missed = now().missed;
    real<f1>("sgl_SetRenderDest")(video);
    real<f1>("sgl_SetRenderSource")(wide);
    real<f6>("sgl_Blt")(0, 0, 0, 0, 4, 4);
    EXPECT_EQ(now().missed, missed + 1);
    // Later tests would otherwise start with the hardware texture as destination until SetUp
    // resets it.
    real<f1>("sgl_SetRenderDest")(0);
}

TEST_F(Replay, OpaqueCoverage) {
    // The fill in SetUp has covered the screen already, so the count is cleared before the first
    // measurement.
    hd_render_reset_coverage();
    u32 full = now().full;
    real<f5>("sgl_FillSolidRect")(0, 0, 640, 480, 0xFF000001);
    EXPECT_EQ(now().full, full + 1);
    real<f5>("sgl_FillSolidRect")(0, 0, 320, 480, 0xFF000002);
    EXPECT_EQ(now().full, full + 1);
    // Completes the left half drawn just before: coverage adds up over several draws, and full
    // rises when the whole screen is reached.
    real<f5>("sgl_FillSolidRect")(320, 0, 320, 480, 0xFF000003);
    EXPECT_EQ(now().full, full + 2);

    // A full-screen font image never counts; a background does.
    Texture font = texture(640, 480, 5, 0xFF);
    Texture back = texture(640, 480, 6, 0xFF);
    std::vector<u32> image(1024 * 768, 0xFF445566);
    ASSERT_EQ(hd_render_replace_font_texture(font.handle, image.data(), 1024, 768, 4096), 1);
    ASSERT_EQ(hd_render_replace_texture(back.handle, image.data(), 1024, 768, 4096), 1);
    // Read again here, so that the checks below do not depend on what came before the two draws.
    full = now().full;
    const u32 opaque = now().opaque;
    real<f3>("sgl_DrawBitmapRect")(font.handle, 0, 0);
    EXPECT_EQ(now().full, full);
    // The font image must leave the running pixel count alone too, not just the number of full
    // covers.
    EXPECT_EQ(now().opaque, opaque);
    real<f3>("sgl_DrawBitmapRect")(back.handle, 0, 0);
    EXPECT_EQ(now().full, full + 1);
    // The replacement is what the HD frame shows.
    EXPECT_EQ(frame().at(700, 500), 0xFF445566u);

    // Unmirrored drawing in between restarts the count.
    real<f5>("sgl_FillSolidRect")(0, 0, 320, 480, 0xFF000002);
    const u32 wide = real<f3>("sgl_CreateMemoryTexture")(16, 16, 0x10000000);
    real<f1>("sgl_SetRenderSource")(wide);
    real<f6>("sgl_Blt")(10, 10, 0, 0, 16, 16);
    real<f5>("sgl_FillSolidRect")(320, 0, 320, 480, 0xFF000003);
    // The increase of one is still that of the background. Without the restart, the two halves
    // would have made a second full cover.
    EXPECT_EQ(now().full, full + 1);
    // The count is in logical pixels and holds the right half alone: 320 * 480 = 153600.
    EXPECT_EQ(now().opaque, 320u * 480u);
}

TEST_F(Replay, WriteLocksRefillOrDropShadows) {
    Texture t = texture(20, 20, 9);
    real<f3>("sgl_DrawBitmapRect")(t.handle, 0, 0);  // now it has an upsampled shadow
    // Taken once the shadow exists, so the difference shows the refill caused by the lock and not
    // the first upsampling.
    const u32 refreshed = now().cpu_refresh;
    u32 info[5] = {};
    ASSERT_EQ(real<f3>("sgl_LockTexture")(t.handle, addr(info), 2), 1u);
    const u32 v = 0x80ABCDEF;
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(info[0])), &v, 4);
    real<f1>("sgl_UnlockTexture")(t.handle);
    // Checked before any further draw: the refill happens by the time the unlock returns.
    EXPECT_EQ(now().cpu_refresh, refreshed + 1);
    real<f3>("sgl_DrawBitmapRect")(t.handle, 0, 0);
    // HD pixel (0,0) samples source pixel (0,0), and the draw copies alpha as it is, so the
    // written value comes back unchanged.
    EXPECT_EQ(frame().at(0, 0), v);

    // A sprite replacement: a read lock keeps it, a write lock drops it.
    std::vector<u32> sprite(32 * 32, 0xFF00FF00);
    // 32 by 32 is the HD size of the 20 by 20 texture, and 128 is the pitch in bytes, 32 * 4.
    ASSERT_EQ(hd_render_replace_sprite_texture(t.handle, sprite.data(), 32, 32, 128), 1);
    ASSERT_EQ(real<f3>("sgl_LockTexture")(t.handle, addr(info), 1), 1u);
    real<f1>("sgl_UnlockTexture")(t.handle);
    real<f3>("sgl_DrawBitmapRect")(t.handle, 0, 0);
    EXPECT_EQ(frame().at(5, 5), 0xFF00FF00u);
    ASSERT_EQ(real<f3>("sgl_LockTexture")(t.handle, addr(info), 2), 1u);
    real<f1>("sgl_UnlockTexture")(t.handle);
    real<f3>("sgl_DrawBitmapRect")(t.handle, 0, 0);
    // Nothing was written under this lock, yet taking it for writing is enough to drop the
    // replacement; the native pixel written earlier shows again.
    EXPECT_EQ(frame().at(0, 0), v);
    ShadowEntry* e = shadows().find(t.handle);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, ShadowKind::upsampled);
    // Lock and unlock have to balance; a depth left above zero would mean the entry still counts
    // as locked.
    EXPECT_EQ(e->lock_depth, 0u);
}

TEST_F(Replay, DepthKeepsTheShimsOwnCallsOutOfTheHooks) {
    Texture t = texture(24, 24, 2);
    const SglHookCounts before = sgl_hook_counts();
    // The first draw of a texture prepares its shadow: the registry creates, locks and
    // fills HD textures through the renderer, whose routines reach the hooks again.
    real<f3>("sgl_DrawBitmapRect")(t.handle, 10, 10);
    const SglHookCounts after = sgl_hook_counts();
    // One draw by the test is one worked call, however many renderer calls the preparation of the
    // shadow makes; those show up in passed.
    EXPECT_EQ(after.worked - before.worked, 1u);
    EXPECT_GT(after.passed - before.passed, 0u);
    EXPECT_EQ(after.misaligned, 0u);
    // The registry's own operations refuse to run inside a hook (depth raised).
    depth = 1;
    EXPECT_EQ(hd_render_native_rgba_hash(t.handle, nullptr), 0);
    depth = 0;
    std::uint64_t h = 0;
    EXPECT_EQ(hd_render_native_rgba_hash(t.handle, &h), 1);
    // Hashing reads the texture through the renderer, but as the shim's own work it must not raise
    // worked.
    EXPECT_EQ(sgl_hook_counts().worked, after.worked);
}

// Calls an entry thunk from a stack that is `offset` bytes past a 16-byte boundary.
extern "C" u32 __cdecl call_entry_misaligned(void* entry, u32 object, const u32* args, u32 offset);
// Puts the object in ecx and pushes the five words from last to first, so args[0] lies lowest.
// With offset 4, esp is 12 mod 16 before the call and 8 mod 16 on entry. Restoring esp from ebp
// afterwards works whether or not the callee removed its arguments, and eax passes through as the
// result.
__asm__(
    ".text\n"
    ".globl _call_entry_misaligned\n"
    "_call_entry_misaligned:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 16(%ebp), %esi\n"
    "    andl $-16, %esp\n"
    "    subl 20(%ebp), %esp\n"  // esp = 16k - offset before the five argument words
    "    subl $12, %esp\n"       // with 5 words pushed and the call, esp at entry = 16k - offset - 32 - 4
    "    pushl 16(%esi)\n"
    "    pushl 12(%esi)\n"
    "    pushl 8(%esi)\n"
    "    pushl 4(%esi)\n"
    "    pushl (%esi)\n"
    "    movl 12(%ebp), %ecx\n"
    "    call *8(%ebp)\n"
    "    leal -8(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n");

TEST_F(Replay, EntriesRealignEveryStack) {
    // The fill row, entered with the back buffer as object, from stacks 4, 8 and 12 mod 16.
    const u32 back = resolve(0xFFFFFFFFu);
    ASSERT_NE(back, 0u);
    // Offset 0 is the ordinary aligned call and serves as the comparison case.
    for (u32 offset : {4u, 8u, 12u, 0u}) {
        SCOPED_TRACE(offset);
        const u32 fills = now().fill;
        // Position and colour both depend on the offset, at x = 40, 80, 120 and 0, so a fill from
        // an earlier round cannot satisfy the pixel check.
        const u32 args[5] = {offset * 10, 0, 10, 10, 0xFF000000u | offset};
        EXPECT_EQ(call_entry_misaligned(sgl_entry(3), back, args, offset), 1u);
        EXPECT_EQ(now().fill, fills + 1);
        EXPECT_EQ(sgl_hook_counts().misaligned, 0u);
        EXPECT_EQ(frame().at(hd(static_cast<i32>(offset * 10)), 0), 0xFF000000u | offset);
    }
}

TEST_F(Replay, RegistryOnTheRenderer) {
    // The hashes and the icon read through the real renderer's locks.
    Texture t = texture(7, 5, 4);
    std::uint64_t h = 0;
    ASSERT_EQ(hd_render_native_rgba_hash(t.handle, &h), 1);
    // The hash runs over the raw bytes without padding, 7 * 5 * 4 = 140 of them.
    EXPECT_EQ(h, fnv1a(t.pic.px.data(), t.pic.px.size() * 4));  // alpha 0x80: stored as is
    std::vector<u32> icon(7 * 5);
    EXPECT_EQ(hd_render_read_icon(t.handle, icon.data(), 7, 5), 1);
    EXPECT_EQ(icon, t.pic.px);
    // The requested size has to equal the texture's own; one row more is refused.
    EXPECT_EQ(hd_render_read_icon(t.handle, icon.data(), 7, 6), 0);
    // Large enough for both oversized requests below, so the buffer is not what limits them.
    std::vector<u32> big(181 * 161);
    EXPECT_EQ(hd_render_read_icon(t.handle, big.data(), 161, 5), 0);
    EXPECT_EQ(hd_render_read_icon(t.handle, big.data(), 7, 181), 0);
    u32 w = 0, hh = 0;
    EXPECT_EQ(hd_render_texture_size(t.handle, &w, &hh), 1);
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(hh, 5u);
    EXPECT_EQ(hd_render_texture_size(0x00C0FFEE, &w, &hh), 0);

    // Forgetting releases the HD texture; the freed handle is no longer in the registry.
    real<f3>("sgl_DrawBitmapRect")(t.handle, 0, 0);
    // Counted after the draw, which gives the texture its shadow and HD texture.
    const u32 live = now().textures;
    ASSERT_NE(shadows().find(t.handle), nullptr);
    hd_render_forget(t.handle);
    EXPECT_EQ(shadows().find(t.handle), nullptr);
    EXPECT_EQ(now().textures, live - 1);
}

}  // namespace

namespace {

// What the last call of the override was given. It is cleared before each call under test, because
// the override may not be reached at all and old rectangles would then look like new ones.
std::vector<HdRegion> offered;
int override_answer = 0;
// Copies the rectangles so that they can be checked after the call. An answer of 1 means the HD
// frame was shown and no native copy follows; 0 lets the native copy go ahead.
int primary_override(const HdRegion* rects, std::uint32_t count) {
    offered.assign(rects, rects + count);
    return override_answer;
}

u32 routine_calls(unsigned row) {
    using calls_fn = int(__cdecl*)(unsigned, u32*);
    u32 rec[5] = {};
    real<calls_fn>("standin_routine_calls")(row, rec);
    return rec[0];
}

TEST_F(Replay, PrimaryCopyOffersTheHdFrameAndWaitsOnce) {
    const u32 screen = resolve(0xFFFFFFFEu);
    ASSERT_NE(screen, 0u);
    real<f1>("sgl_SetRenderSource")(resolve(0xFFFFFFFFu));
    // The first three fields are the input; the others are the expected increases of waits, native
    // copies and calls of routines 0 and 12, and the number of rectangles offered. In the second
    // case the shim has already waited, so the copy goes through routine 12 and the wait count
    // still rises by just one.
    struct Case {
        bool registered;
        int answer;
        u32 flags;
        u32 waits, native, primary_calls, hardware_calls;
        std::size_t rects;
    } cases[] = {
        {true, 1, 2, 1, 0, 0, 0, 1},   // HD frame shown after the shim's own wait
        {true, 0, 2, 1, 1, 0, 1, 1},   // native copy, without the renderer waiting again
        {true, 0, 0, 0, 1, 1, 0, 1},
        {true, 1, 4, 0, 1, 1, 0, 0},   // flags above 3: not offered
        {false, 1, 2, 0, 1, 1, 0, 0},  // nothing registered
    };
    using waits_fn = u32(__cdecl*)();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " answer " << c.answer << " registered " << c.registered);
        hd_render_set_primary_override(c.registered ? primary_override : nullptr);
        override_answer = c.answer;
        offered.clear();
        const u32 waits = real<waits_fn>("standin_vblank_waits")(), native = now().native_primary;
        const u32 primary = routine_calls(0), hardware = routine_calls(12);
        // 100 wide and 1000 high from (5,7): the right edge is 105, while the bottom edge of 1007
        // is cut to 480 and so maps to 768.
        const u32 args[8] = {5, 7, 5, 7, 100, 1000, c.flags, 0};
        EXPECT_EQ(sgl_call_routine(sgl_entry(0), screen, args), 0u);
        EXPECT_EQ(real<waits_fn>("standin_vblank_waits")() - waits, c.waits);
        EXPECT_EQ(now().native_primary - native, c.native);
        EXPECT_EQ(routine_calls(0) - primary, c.primary_calls);
        EXPECT_EQ(routine_calls(12) - hardware, c.hardware_calls);
        // Stops the test on a wrong number, so that offered[0] is not read from an empty list.
        ASSERT_EQ(offered.size(), c.rects);
        if (c.rects) {
            // Clipped to the logical screen, then mapped.
            EXPECT_EQ(offered[0].left, hd(5));
            EXPECT_EQ(offered[0].top, hd(7));
            EXPECT_EQ(offered[0].right, hd(105));
            EXPECT_EQ(offered[0].bottom, 768);
        }
    }
    // The override stays registered beyond the test unless it is removed here.
    hd_render_set_primary_override(nullptr);
}

// Tries both ways of forgetting and returns whether the shim takes this thread for the screen
// thread.
DWORD WINAPI other_thread_frees(void* h) {
    hd_render_forget(static_cast<u32>(reinterpret_cast<std::uintptr_t>(h)));
    hd_render_forget_all();
    return hd_render_on_screen_thread() ? 1 : 0;
}

TEST_F(Replay, TextureFreesFromAnotherThreadDoNoHdWork) {
    Texture t = texture(8, 8, 1);
    real<f3>("sgl_DrawBitmapRect")(t.handle, 0, 0);
    ASSERT_NE(shadows().find(t.handle), nullptr);
    HANDLE thread = CreateThread(nullptr, 0, other_thread_frees,
                                 reinterpret_cast<void*>(static_cast<std::uintptr_t>(t.handle)), 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The registry is looked at again after the thread has ended, so the two threads do not touch
    // it at the same time.
    WaitForSingleObject(thread, INFINITE);
    // A value the thread does not return, so a failed query cannot pass for the expected 0.
    DWORD code = 9;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 0u);
    EXPECT_NE(shadows().find(t.handle), nullptr);
    // The same call made on the screen thread does remove the entry, which shows that the thread
    // made the difference.
    hd_render_forget(t.handle);
    EXPECT_EQ(shadows().find(t.handle), nullptr);
}

}  // namespace

#include "shim/core/hook.h"
#include "shim/core/startup.h"

namespace {

TEST_F(Replay, FreeHooksHandTheFreedTextureToTheRegistry) {
    Texture a = texture(8, 8, 1), b = texture(8, 8, 2);
    real<f3>("sgl_DrawBitmapRect")(a.handle, 0, 0);
    real<f3>("sgl_DrawBitmapRect")(b.handle, 0, 0);
    ASSERT_NE(shadows().find(a.handle), nullptr);
    ASSERT_NE(shadows().find(b.handle), nullptr);
    // Both pointers are exchanged for the renderer's exports and put back at the end. The checks
    // in between are of the kind that do not leave the function, so a failing one does not skip
    // the restoring.
    void* const saved_free = free_tex;
    void* const saved_all = free_all_tex;
    free_tex = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_FreeTexture"));
    free_all_tex = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_FreeAllTextures"));
    const u32 live = now().textures;
    EXPECT_EQ(reinterpret_cast<u32(__cdecl*)(u32)>(reinterpret_cast<void*>(hook_free))(a.handle), 1u);
    EXPECT_EQ(shadows().find(a.handle), nullptr);
    // Freeing one texture must leave the shadow of the other in place.
    EXPECT_NE(shadows().find(b.handle), nullptr);
    EXPECT_EQ(now().textures, live - 1);
    reinterpret_cast<u32(__cdecl*)(u32)>(reinterpret_cast<void*>(hook_free_all_tex))(0);
    EXPECT_EQ(shadows().find(b.handle), nullptr);
    // Nothing is left at all, so freeing everything takes shadows from earlier tests and that of
    // the back buffer along.
    EXPECT_EQ(now().textures, 0u);
    EXPECT_EQ(shadows().live_entries(), 0u);
    free_tex = saved_free;
    free_all_tex = saved_all;
    // The back buffer's shadow is made again by the next draw.
    real<f5>("sgl_FillSolidRect")(0, 0, 640, 480, 0xFF000000);
    EXPECT_EQ(frame().at(0, 0), 0xFF000000u);
}

TEST_F(Replay, FrameRegionsCopyOnlyTheirPixels) {
    real<f5>("sgl_FillSolidRect")(0, 0, 640, 480, 0xFF0000AA);
    // A filler colour that differs from the drawn one, so untouched pixels can be recognised.
    std::vector<u32> out(1024 * 768, 0x12345678);
    // Edges are half-open: the first region covers columns 10 to 29 and rows 20 to 24, and the
    // second reaches the last pixel of the frame.
    const HdRegion regions[] = {{10, 20, 30, 25}, {1000, 700, 1024, 768}};
    ASSERT_EQ(hd_render_copy_regions(out.data(), regions, 2), 1);
    EXPECT_EQ(out[20 * 1024 + 10], 0xFF0000AAu);
    EXPECT_EQ(out[24 * 1024 + 29], 0xFF0000AAu);
    EXPECT_EQ(out[767 * 1024 + 1023], 0xFF0000AAu);
    // Row 25 and column 30 are the first ones outside the first region.
    EXPECT_EQ(out[25 * 1024 + 10], 0x12345678u);
    EXPECT_EQ(out[20 * 1024 + 30], 0x12345678u);
    EXPECT_EQ(out[0], 0x12345678u);
    // One region out of bounds: nothing is copied.
    std::vector<u32> none(1024 * 768, 0x12345678);
    // The first region is valid and contains pixel 0, so finding that pixel unchanged shows that
    // all regions are checked before any is copied.
    const HdRegion bad[] = {{0, 0, 10, 10}, {5, 5, 1025, 6}};
    EXPECT_EQ(hd_render_copy_regions(none.data(), bad, 2), 0);
    EXPECT_EQ(none[0], 0x12345678u);
    // A row of 1024 pixels needs 4096 bytes, so a pitch of 4092 is refused.
    EXPECT_EQ(hd_render_copy_frame(none.data(), 1024, 768, 4092), 0);
    EXPECT_EQ(hd_render_copy_frame(none.data(), 1023, 768, 4096), 0);
}

TEST_F(Replay, PrimaryRectangleListUsesTheClipperRectangles) {
    const u32 screen = resolve(0xFFFFFFFEu);
    real<f1>("sgl_SetRenderSource")(resolve(0xFFFFFFFFu));
    hd_render_set_primary_override(primary_override);
    override_answer = 1;
    offered.clear();
    real<f4>("sgl_AddClipRect_4i")(10, 10, 50, 40);
    real<f4>("sgl_AddClipRect_4i")(600, 400, 700, 500);  // clipped to the screen
    real<f4>("sgl_AddClipRect_4i")(5, 5, 5, 100);        // empty
    // No position or size is passed: the rectangles come from the clipper, which SetUp emptied
    // before the three were added.
    const u32 args[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sgl_call_routine(sgl_entry(1), screen, args), 0u);
    // The empty rectangle is dropped, not offered with zero width.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].left, hd(10));
    EXPECT_EQ(offered[0].bottom, hd(40));
    EXPECT_EQ(offered[1].left, hd(600));
    EXPECT_EQ(offered[1].right, 1024);
    EXPECT_EQ(offered[1].bottom, 768);
    // Clip mode 3: also cut to the clip rectangle.
    offered.clear();
    real<f4>("sgl_SetClipRect_4i")(0, 0, 30, 30);
    real<f1>("sgl_Set2dClippingMode")(3);
    EXPECT_EQ(sgl_call_routine(sgl_entry(1), screen, args), 0u);
    // The clip rectangle cuts the first rectangle to 10 to 30 both ways, and the second does not
    // meet it and drops out.
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].right, hd(30));
    EXPECT_EQ(offered[0].bottom, hd(30));
    hd_render_set_primary_override(nullptr);
}

}  // namespace
