// The refill of a shadow: which native pixel each HD pixel takes, and the bilinear values
// at known positions (the channels blended apart, the SIMD part and its tail alike).
#include "shim/pipeline/upscale.h"

#include <gtest/gtest.h>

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

TEST(Upscale, BilinearFollowsTheWeightsPerChannel) {
    // Every HD pixel against the blend written out channel by channel from the weights; 13
    // wide, so the 4-pixel SIMD blocks and the tail both take part.
    std::vector<std::uint32_t> src(4 * 3);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint32_t>(0x01030507u * (i * 37 + 11));
    std::vector<std::uint32_t> wide(13 * 5);
    // 4 x 3 to 13 x 5: vertical weights differ per row, horizontal per column.
    upscale_bilinear(rows(src, 4, 3, 4), rows(wide, 13, 5, 13));
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 13; ++x) {
            const std::int64_t py = bilinear_position(y, 3, 5), px = bilinear_position(x, 4, 13);
            auto clamp = [](std::int64_t v, std::int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
            const auto y0 = clamp(py >> 8, 2), y1 = clamp((py >> 8) + 1, 2);
            const auto x0 = clamp(px >> 8, 3), x1 = clamp((px >> 8) + 1, 3);
            const std::uint32_t fy = static_cast<std::uint32_t>(py & 255), fx = static_cast<std::uint32_t>(px & 255);
            std::uint32_t want = 0;
            for (int ch = 0; ch < 32; ch += 8) {
                auto at = [&](std::int64_t yy, std::int64_t xx) { return (src[yy * 4 + xx] >> ch) & 255u; };
                const std::uint32_t top = (at(y0, x0) * (256 - fx) + at(y0, x1) * fx + 128) >> 8;
                const std::uint32_t bottom = (at(y1, x0) * (256 - fx) + at(y1, x1) * fx + 128) >> 8;
                want |= ((top * (256 - fy) + bottom * fy + 128) >> 8) << ch;
            }
            ASSERT_EQ(wide[y * 13 + x], want) << x << "," << y;
        }
}

TEST(Upscale, AllOpaque) {
    std::vector<std::uint32_t> v = {0xFF000000, 0xFFFFFFFF, 0x12345678, 0xFF000000};
    EXPECT_TRUE(all_opaque(rows(v, 2, 1, 4)));   // the third pixel is padding of row 0
    EXPECT_FALSE(all_opaque(rows(v, 3, 1, 4)));
}

}  // namespace
