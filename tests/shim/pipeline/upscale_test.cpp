// Scaling pictures: which native pixel each HD pixel takes, the bilinear values at known
// positions, and the kept scaler against a scalar reference on odd sizes and at the edges.
#include "shim/pipeline/upscale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

template <class T>
PixelRows rows(std::vector<T>& v, std::uint32_t w, std::uint32_t h, std::size_t pitch_px) {
    return PixelRows{reinterpret_cast<unsigned char*>(v.data()), w, h, pitch_px * sizeof(T)};
}

TEST(Upscale, NearestPicksTheCentreSample) {
    // Each source pixel holds its own coordinates; 640 x 480 to 1024 x 768.
    std::vector<std::uint32_t> src(640 * 480), dst(1024 * 768);
    for (std::uint32_t y = 0; y < 480; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) src[y * 640 + x] = y << 16 | x;
    upscale_nearest(rows(src, 640, 480, 640), rows(dst, 1024, 768, 1024), 4);
    const struct {
        std::uint32_t x, y, sx, sy;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 1, 1}, {3, 3, 2, 2}, {4, 4, 2, 2},
                 {5, 767, 3, 479}, {1023, 766, 639, 479}, {512, 384, 320, 240}};
    for (const auto& c : cases) EXPECT_EQ(dst[c.y * 1024 + c.x], c.sy << 16 | c.sx) << c.x << "," << c.y;
}

TEST(Upscale, NearestCopiesBytesPerPixelAndKeepsPadding) {
    // 8-bit indices, 3 x 2 in rows of 4 bytes, to 5 x 3 in rows of 7.
    std::vector<unsigned char> src = {1, 2, 3, 99, 4, 5, 6, 99};
    std::vector<unsigned char> dst(7 * 3, 0xEE);
    upscale_nearest(rows(src, 3, 2, 4), rows(dst, 5, 3, 7), 1);
    const std::vector<unsigned char> want = {1, 1, 2, 3, 3, 0xEE, 0xEE, 4, 4, 5, 6, 6, 0xEE, 0xEE,
                                             4, 4, 5, 6, 6, 0xEE, 0xEE};
    EXPECT_EQ(dst, want);
}

TEST(Upscale, BilinearKnownValues) {
    EXPECT_EQ(bilinear_position(0, 480, 768), -48);
    EXPECT_EQ(bilinear_position(767, 480, 768), 480 * 256 - 128 - 80);
    // One row 0 -> 255 in blue, 255 -> 0 in red, green constant, alpha 0 -> 255; 2 to 3 wide.
    std::vector<std::uint32_t> src = {0x00FF4000, 0xFF0040FF};
    std::vector<std::uint32_t> dst(3, 0);
    upscale_bilinear(rows(src, 2, 1, 2), rows(dst, 3, 1, 3));
    EXPECT_EQ(dst[0], 0x00FF4000u);
    EXPECT_EQ(dst[1], 0x80804080u);  // (255 * 128 + 128) >> 8 = 128; (255 * 128 + 128) >> 8 = 128
    EXPECT_EQ(dst[2], 0xFF0040FFu);

    // A 2 x 2 checker to 3 x 3: the middle is blended both ways, the corners are clamped.
    std::vector<std::uint32_t> c = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
    std::vector<std::uint32_t> d(9, 0);
    upscale_bilinear(rows(c, 2, 2, 2), rows(d, 3, 3, 3));
    EXPECT_EQ(d[0], 0xFF000000u);
    EXPECT_EQ(d[2], 0xFFFFFFFFu);
    EXPECT_EQ(d[4], 0xFF808080u);
    EXPECT_EQ(d[8], 0xFF000000u);
}

// The scalar reference: every output pixel written out channel by channel from the
// positions and weights, without folding edges or sharing rows.
std::vector<std::uint32_t> reference(const std::vector<std::uint32_t>& src, std::uint32_t sw, std::uint32_t sh,
                                     std::uint32_t dw, std::uint32_t dh) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh);
    auto clamp = [](std::int64_t v, std::int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    for (std::uint32_t y = 0; y < dh; ++y)
        for (std::uint32_t x = 0; x < dw; ++x) {
            const std::int64_t py = bilinear_position(y, sh, dh), px = bilinear_position(x, sw, dw);
            const auto y0 = clamp(py >> 8, sh - 1), y1 = clamp((py >> 8) + 1, sh - 1);
            const auto x0 = clamp(px >> 8, sw - 1), x1 = clamp((px >> 8) + 1, sw - 1);
            const auto fy = static_cast<std::uint32_t>(py & 255), fx = static_cast<std::uint32_t>(px & 255);
            std::uint32_t want = 0;
            for (int ch = 0; ch < 32; ch += 8) {
                auto at = [&](std::int64_t yy, std::int64_t xx) { return (src[yy * sw + xx] >> ch) & 255u; };
                const std::uint32_t top = (at(y0, x0) * (256 - fx) + at(y0, x1) * fx + 128) >> 8;
                const std::uint32_t bottom = (at(y1, x0) * (256 - fx) + at(y1, x1) * fx + 128) >> 8;
                want |= ((top * (256 - fy) + bottom * fy + 128) >> 8) << ch;
            }
            out[static_cast<std::size_t>(y) * dw + x] = want;
        }
    return out;
}

int channel_distance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int ch = 0; ch < 32; ch += 8) {
        const int d = static_cast<int>((a >> ch) & 255u) - static_cast<int>((b >> ch) & 255u);
        worst = std::max(worst, d < 0 ? -d : d);
    }
    return worst;
}

TEST(Upscale, BilinearAgreesWithTheScalarReference) {
    // Odd sizes up and down, one-pixel rows and columns, the SIMD blocks and their tails
    // (widths that are not multiples of 4), and the picture's edges where the taps clamp.
    // Noise in every channel, alpha included; the destination rows are padded and the
    // padding must stay untouched.
    const struct {
        std::uint32_t sw, sh, dw, dh;
    } cases[] = {{4, 3, 13, 5},     {640, 480, 1024, 768}, {1024, 768, 1280, 960}, {1024, 768, 1441, 1081},
                 {1024, 768, 150, 150}, {7, 5, 3, 2},      {1, 1, 9, 7},          {1, 6, 5, 11},
                 {6, 1, 11, 3},     {2, 2, 2, 2},          {3, 3, 1, 1},          {33, 17, 67, 35}};
    std::uint32_t seed = 12345;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        std::vector<std::uint32_t> src(static_cast<std::size_t>(c.sw) * c.sh);
        for (auto& p : src) p = seed = seed * 1664525u + 1013904223u;
        // Hard edges at the borders, where a misplaced clamp shows most.
        for (std::uint32_t x = 0; x < c.sw; ++x) src[x] = 0x00000000u, src[(c.sh - 1) * c.sw + x] = 0xFFFFFFFFu;
        const std::uint32_t pitch_px = c.dw + 3;
        std::vector<std::uint32_t> got(static_cast<std::size_t>(pitch_px) * c.dh, 0xA5A5A5A5u);
        BilinearScaler s;
        ASSERT_TRUE(s.prepare(c.sw, c.sh, c.dw, c.dh));
        ASSERT_TRUE(s.scale(rows(src, c.sw, c.sh, c.sw), rows(got, c.dw, c.dh, pitch_px)));
        const auto want = reference(src, c.sw, c.sh, c.dw, c.dh);
        int worst = 0;
        unsigned padding = 0;
        for (std::uint32_t y = 0; y < c.dh; ++y) {
            for (std::uint32_t x = 0; x < c.dw; ++x)
                worst = std::max(worst, channel_distance(got[y * pitch_px + x], want[y * c.dw + x]));
            for (std::uint32_t x = c.dw; x < pitch_px; ++x) padding += got[y * pitch_px + x] != 0xA5A5A5A5u;
        }
        EXPECT_LE(worst, 1);
        EXPECT_EQ(padding, 0u);
        // A second scaling with the kept taps gives the same picture, and so do three bands
        // of rows scaled one by one (each starts without blended rows in hand), in any order.
        std::vector<std::uint32_t> again(got.size(), 0xA5A5A5A5u);
        ASSERT_TRUE(s.scale(rows(src, c.sw, c.sh, c.sw), rows(again, c.dw, c.dh, pitch_px)));
        EXPECT_EQ(again, got);
        ASSERT_TRUE(s.prepare(c.sw, c.sh, c.dw, c.dh, 3));
        std::vector<std::uint32_t> banded(got.size(), 0xA5A5A5A5u);
        for (unsigned band : {2u, 0u, 1u})
            ASSERT_TRUE(s.scale_band(rows(src, c.sw, c.sh, c.sw), rows(banded, c.dw, c.dh, pitch_px), band, 3));
        EXPECT_EQ(banded, got);
    }
}

TEST(Upscale, BilinearScalerRefusesOtherSizes) {
    std::vector<std::uint32_t> src(8 * 6, 0xFF112233u), dst(16 * 12, 0u);
    BilinearScaler s;
    EXPECT_FALSE(s.scale(rows(src, 8, 6, 8), rows(dst, 16, 12, 16)));  // not prepared
    for (const auto& bad : {std::array<std::uint32_t, 4>{0, 6, 16, 12}, std::array<std::uint32_t, 4>{8, 6, 16, 0},
                            std::array<std::uint32_t, 4>{16385, 6, 16, 12}, std::array<std::uint32_t, 4>{8, 6, 16, 16385}})
        EXPECT_FALSE(s.prepare(bad[0], bad[1], bad[2], bad[3]));
    ASSERT_TRUE(s.prepare(8, 6, 16, 12));
    EXPECT_TRUE(s.ready_for(8, 6, 16, 12));
    EXPECT_FALSE(s.scale(rows(src, 8, 6, 8), rows(dst, 16, 11, 16)));
    EXPECT_FALSE(s.scale(rows(src, 7, 6, 8), rows(dst, 16, 12, 16)));
    EXPECT_FALSE(s.scale_band(rows(src, 8, 6, 8), rows(dst, 16, 12, 16), 0, 2)) << "room for one band only";
    EXPECT_FALSE(s.prepare(8, 6, 16, 12, 0));
    EXPECT_FALSE(s.prepare(8, 6, 16, 12, BilinearScaler::max_bands + 1));
    ASSERT_TRUE(s.prepare(8, 6, 16, 12));
    EXPECT_EQ(dst, std::vector<std::uint32_t>(16 * 12, 0u));
    EXPECT_TRUE(s.scale(rows(src, 8, 6, 8), rows(dst, 16, 12, 16)));
    EXPECT_EQ(dst, std::vector<std::uint32_t>(16 * 12, 0xFF112233u));
}

TEST(Upscale, AllOpaque) {
    std::vector<std::uint32_t> v = {0xFF000000, 0xFFFFFFFF, 0x12345678, 0xFF000000};
    EXPECT_TRUE(all_opaque(rows(v, 2, 1, 4)));   // the third pixel is padding of row 0
    EXPECT_FALSE(all_opaque(rows(v, 3, 1, 4)));
}

}  // namespace
