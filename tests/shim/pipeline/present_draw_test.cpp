// Drawing a picture into a device context under Wine: the black bars, the HD and the native
// picture scaled by our own bilinear scaler and drawn 1:1 (exactly the scaler's pixels), a
// picture that fits drawn as it is, the argument and rectangle refusals, and full-screen
// pictures scaled in bands by helper threads exactly as by one thread.
#include "shim/pipeline/present_draw.h"
#include "shim/pipeline/present_workers.h"
#include "shim/pipeline/upscale.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Both tests and callback share these globals, and their values outlive a test, so set client,
// picture and result before drawing.
RECT g_client{}, g_dest{};
bool g_rects_ok = true;
// Both rectangles are filled in even when the result is false, so the refusal in that case rests
// on the return value alone.
bool rects(HWND, RECT* client, RECT* picture) {
    *client = g_client;
    *picture = g_dest;
    return g_rects_ok;
}

// An off-screen 200 x 150 picture in a memory device context, so a test can read drawn pixels
// straight from memory. The window and the context are member initialisers and therefore exist
// before the constructor body uses them.
struct Target {
    static constexpr int w = 200, h = 150;
    HWND window = CreateWindowExW(0, L"STATIC", L"r3hd-draw", WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    std::uint32_t* bits = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Target() {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down, which lets at() find row y at y * w without
        // flipping it.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint32_t*>(p);
        old = SelectObject(dc, bitmap);
        // Mid grey differs from the black of the bars, so a bar pixel reading 0 was really drawn.
        for (int i = 0; i < w * h; ++i) bits[i] = 0x7F7F7F;
        hd_render_set_display_rects(&rects);
    }
    ~Target() {
        // Teardown order matters: the old bitmap goes back first, because GDI does not delete a
        // bitmap that is still selected into a context.
        hd_render_set_display_rects(nullptr);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        DestroyWindow(window);
    }
    // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is masked off before
    // comparing.
    std::uint32_t at(int x, int y) const { return bits[y * w + x] & 0xFFFFFF; }
};

TEST(PresentDraw, HdPictureIsScaledByOurBilinearAndDrawnOneToOne) {
    Target t;
    ASSERT_NE(t.bits, nullptr);
    g_client = {0, 0, 200, 150};
    g_dest = {25, 0, 175, 150};  // 4:3 would be 200 x 150; a narrower box shows the bars
    g_rects_ok = true;
    std::vector<std::uint32_t> hd(1024 * 768);
    // Blue mixes both coordinates, so a shifted or transposed picture shows up: x = 300, y = 10
    // gives red 44, green 10, blue 54.
    for (std::uint32_t y = 0; y < 768; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x) hd[y * 1024 + x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF);
    ASSERT_EQ(hd_render_draw_frame_dc(t.window, t.dc, hd.data(), 1024, 768, 4096, false), 0u);
    std::vector<std::uint32_t> want(150 * 150);
    // The expected pixels come from the same scaler, so this checks size, placement and an
    // unaltered copy, not the filter itself. The row length is 150 * 4 = 600 bytes.
    upscale_bilinear(PixelRows{reinterpret_cast<unsigned char*>(hd.data()), 1024, 768, 4096},
                     PixelRows{reinterpret_cast<unsigned char*>(want.data()), 150, 150, 600});
    unsigned wrong = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x) wrong += t.at(25 + x, y) != (want[y * 150 + x] & 0xFFFFFF);
    EXPECT_EQ(wrong, 0u);
    // Columns 24 and 175 are the bar pixels that touch the picture, which covers 25 to 174; 0 and
    // 199 are the outer edges.
    for (int y : {0, 75, 149}) {
        EXPECT_EQ(t.at(0, y), 0u);
        EXPECT_EQ(t.at(24, y), 0u);
        EXPECT_EQ(t.at(175, y), 0u);
        EXPECT_EQ(t.at(199, y), 0u);
    }
}

TEST(PresentDraw, NativePictureIsScaledByOurBilinearTooAndDrawnSharpWhereItFits) {
    // GDI's colour-on-colour stretch of the native picture cost 2 ms a present under Wine:
    // the native picture takes our scaler as well, and where it fits exactly it is drawn
    // 1:1, pixel for pixel.
    Target t;
    ASSERT_NE(t.bits, nullptr);
    std::vector<std::uint32_t> native(64 * 48);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) native[y * 64 + x] = 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | ((x ^ y) & 0xFF);
    g_client = {0, 0, 200, 150};
    g_rects_ok = true;
    g_dest = {0, 0, 200, 150};
    ASSERT_EQ(hd_render_draw_frame_dc(t.window, t.dc, native.data(), 64, 48, 256, false), 0u);
    std::vector<std::uint32_t> want(200 * 150);
    ASSERT_TRUE(upscale_bilinear(PixelRows{reinterpret_cast<unsigned char*>(native.data()), 64, 48, 256},
                                 PixelRows{reinterpret_cast<unsigned char*>(want.data()), 200, 150, 800}));
    unsigned wrong = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) wrong += t.at(x, y) != (want[y * 200 + x] & 0xFFFFFF);
    EXPECT_EQ(wrong, 0u);

    g_dest = {10, 20, 74, 68};
    ASSERT_EQ(hd_render_draw_frame_dc(t.window, t.dc, native.data(), 64, 48, 256, false), 0u);
    wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) wrong += t.at(10 + x, 20 + y) != (native[y * 64 + x] & 0xFFFFFF);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(t.at(9, 30), 0u);  // the bars around it
    EXPECT_EQ(t.at(74, 30), 0u);
}

TEST(PresentDraw, BandsOnHelperThreadsGiveTheOneThreadPicture) {
    // Pictures large enough to be shared, one after another with new contents and sizes (a
    // helper that read a stale job or claimed a band twice, or a band seam that lost its
    // blended rows, shows here).
    const struct {
        std::uint32_t sw, sh, dw, dh;
    } cases[] = {{1024, 768, 1440, 1080}, {640, 480, 1920, 1080}, {1024, 768, 1280, 1024}, {1024, 768, 1441, 1079}};
    std::uint32_t seed = 99;
    for (int round = 0; round < 3; ++round)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << round << ": " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
            std::vector<std::uint32_t> src(static_cast<std::size_t>(c.sw) * c.sh);
            for (auto& p : src) p = seed = seed * 1664525u + 1013904223u;
            std::vector<std::uint32_t> one(static_cast<std::size_t>(c.dw) * c.dh), shared(one.size(), 0u);
            const PixelRows from{reinterpret_cast<unsigned char*>(src.data()), c.sw, c.sh, c.sw * 4u};
            BilinearScaler alone, banded;
            ASSERT_TRUE(alone.prepare(c.sw, c.sh, c.dw, c.dh));
            ASSERT_TRUE(alone.scale(from, PixelRows{reinterpret_cast<unsigned char*>(one.data()), c.dw, c.dh, c.dw * 4u}));
            ASSERT_TRUE(present_scale(banded, from, PixelRows{reinterpret_cast<unsigned char*>(shared.data()), c.dw, c.dh,
                                                              c.dw * 4u}));
            EXPECT_TRUE(shared == one);
        }
}

TEST(PresentDraw, Refusals) {
    Target t;
    std::vector<std::uint32_t> pic(64 * 48, 0xFFFFFFFFu);
    g_client = {0, 0, 200, 150};
    g_dest = {0, 0, 200, 150};
    g_rects_ok = true;
    // 64 pixels need 256 bytes a row, so 255 is one byte too short.
    EXPECT_EQ(hd_render_draw_frame_dc(t.window, t.dc, pic.data(), 64, 48, 255, false), 0xC7000030u);
    // With width 0 a row length of 0 is long enough, so the refusal has to come from the empty
    // size.
    EXPECT_EQ(hd_render_draw_frame_dc(t.window, t.dc, pic.data(), 0, 48, 0, false), 0xC7000030u);
    EXPECT_EQ(hd_render_draw_frame_dc(t.window, nullptr, pic.data(), 64, 48, 256, false), 0xC7000030u);
    g_rects_ok = false;
    EXPECT_EQ(hd_render_draw_frame_dc(t.window, t.dc, pic.data(), 64, 48, 256, false), 0xC7000031u);
    g_rects_ok = true;
    // One fault each: right edge 201 past a client width of 200, a negative left edge, and a zero
    // width from 10 to 10.
    const RECT bad_dest[] = {{0, 0, 201, 150}, {-1, 0, 100, 100}, {10, 10, 10, 100}};
    for (const RECT& d : bad_dest) {
        g_dest = d;
        EXPECT_EQ(hd_render_draw_frame_dc(t.window, t.dc, pic.data(), 64, 48, 256, false), 0xC7000032u) << d.left;
    }
    EXPECT_EQ(t.at(0, 0), 0x7F7F7Fu);  // nothing drawn by a refused call
}

}  // namespace
