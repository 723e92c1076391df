// The icons' bicubic enlargement against a plain reference written from the filter's
// definition (4 x 4 taps per output pixel, no separation, double precision), and the
// properties the premultiplied alpha must keep.
#include "shim/assets/icon_list.h"
#include "shim/assets/icon_upscale.h"
#include "shim/assets/texture_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using u32 = std::uint32_t;
using Pixels = std::vector<u32>;

void weights(double t, double w[4]) {
    w[0] = -0.5 * t * t * t + t * t - 0.5 * t;
    w[1] = 1.5 * t * t * t - 2.5 * t * t + 1;
    w[2] = -1.5 * t * t * t + 2 * t * t + 0.5 * t;
    w[3] = 0.5 * t * t * t - 0.5 * t * t;
}

// Sums the colours multiplied by their alpha and divides by the summed alpha at the end, so a
// source pixel's colour counts only as far as the pixel is visible. out starts at 0, which is what
// a skipped pixel keeps.
Pixels reference(const Pixels& src, int w, int h) {
    const int W = hd(w), H = hd(h);
    Pixels out(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Maps pixel centre to pixel centre. If W were twice w, x == 0 would land on 0.5 * 0.5
            // - 0.5 = -0.25, left of the first source centre.
            const double sx = (x + 0.5) * w / W - 0.5, sy = (y + 0.5) * h / H - 0.5;
            // floor, because a plain cast rounds towards zero: -0.25 must give tap -1 with
            // fraction 0.75, not tap 0 with fraction -0.25.
            const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
            double wx[4], wy[4];
            weights(sx - ix, wx);
            weights(sy - iy, wy);
            double a = 0, c[3] = {0, 0, 0};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    // Taps beyond the border repeat the border pixel: in a row of two or more
                    // pixels, ix == -1 reads columns 0, 0, 0, 1 for -2, -1, 0, 1.
                    const int px = std::clamp(ix - 1 + i, 0, w - 1), py = std::clamp(iy - 1 + j, 0, h - 1);
                    const u32 p = src[static_cast<std::size_t>(py) * w + px];
                    const double pa = p >> 24, k = wx[i] * wy[j];
                    a += pa * k;
                    for (int ch = 0; ch < 3; ++ch) c[ch] += ((p >> (16 - 8 * ch)) & 0xFF) * pa * k;
                }
            // The negative weights can bring the alpha sum to 0 or below; leaving here also keeps
            // the division by a further down defined.
            if (a <= 0) continue;
            const u32 alpha = a >= 255 ? 255 : static_cast<u32>(a + 0.5);
            // An alpha sum below 0.5 rounds to 0, and such a pixel must be 0 as a whole, without
            // leftover colour bytes.
            if (alpha == 0) continue;
            u32 v = alpha << 24;
            for (int ch = 0; ch < 3; ++ch) {
                // Divides by the unrounded sum, not by alpha, so the rounding of alpha does not
                // shift the colour. The quotient may overshoot at sharp edges, hence the clamp on
                // both sides before the cast.
                const double q = c[ch] / a;
                v |= (q >= 255 ? 255u : q <= 0 ? 0u : static_cast<u32>(q + 0.5)) << (16 - 8 * ch);
            }
            out[static_cast<std::size_t>(y) * W + x] = v;
        }
    return out;
}

// Prefills the output with 0xDEADBEEF so that a pixel the call never wrote shows up in the checks.
// EXPECT and not ASSERT, since a fatal assertion cannot return from a function with a result.
Pixels filtered(const Pixels& src, unsigned w, unsigned h) {
    Pixels out(static_cast<std::size_t>(hd(static_cast<int>(w))) * hd(static_cast<int>(h)), 0xDEADBEEFu);
    EXPECT_TRUE(upscale_icon_pixels(src.data(), w, h, out.data()));
    return out;
}

// Single against double precision: each byte within 1; a pixel dropped as transparent
// on one side has at most alpha 1 on the other.
void expect_near(const Pixels& got, const Pixels& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size());
    int bad = 0;
    // Gives up after five bad pixels, so a broken filter does not flood the log.
    for (std::size_t i = 0; i < got.size() && bad < 5; ++i) {
        const u32 g = got[i], r = want[i];
        bool ok;
        if (g == 0 || r == 0) ok = (g >> 24) <= 1 && (r >> 24) <= 1;
        else {
            ok = true;
            for (int b = 0; b < 32; b += 8)
                ok = ok && std::abs(static_cast<int>((g >> b) & 0xFF) - static_cast<int>((r >> b) & 0xFF)) <= 1;
        }
        if (!ok) {
            ++bad;
            ADD_FAILURE() << what << " pixel " << i << ": " << std::hex << g << " against " << r;
        }
    }
}

// A fixed integer hash, so every run tests the same pixels and a failing pixel index can be
// reproduced.
u32 noise(unsigned i) {
    u32 v = i * 2654435761u;
    v ^= v >> 13;
    return v * 0x5bd1e995u;
}

// Pixels in which alpha 0 means the whole value is 0: 0x2F123456 becomes 0, 0x30123456 stays. The
// seed moves the starting point in the noise sequence.
Pixels canonical_noise(unsigned n, unsigned seed) {
    Pixels p(n);
    for (unsigned i = 0; i < n; ++i) {
        u32 v = noise(i + seed * 7919);
        if ((v >> 24) < 0x30) v &= 0x00FFFFFFu;  // some fully transparent pixels
        p[i] = (v >> 24) == 0 ? 0 : v;
    }
    return p;
}

}  // namespace

TEST(IconUpscale, MatchesTheReference) {
    // One-pixel sides make all taps of that axis hit the same pixel, and 160 x 180 has the longest
    // sides accepted (161 and 181 are refused below). The seed is the sum of the sides, so 1 x 7
    // and 7 x 1 filter the same seven pixels along different axes.
    const unsigned sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 5}, {13, 13}, {32, 28},
                                 {41, 57}, {151, 173}, {160, 180}};
    for (const auto& s : sizes) {
        const Pixels src = canonical_noise(s[0] * s[1], s[0] + s[1]);
        expect_near(filtered(src, s[0], s[1]), reference(src, static_cast<int>(s[0]), static_cast<int>(s[1])),
                    std::to_string(s[0]) + "x" + std::to_string(s[1]));
    }
}

TEST(IconUpscale, TransparentOpaqueAndEdges) {
    // Fully transparent: every output pixel is 0, whatever the colour bytes said.
    Pixels clear(31 * 31, 0x00FFFFFFu);
    for (u32 p : filtered(clear, 31, 31)) ASSERT_EQ(p, 0u);
    // Fully opaque: every output pixel is opaque; one colour stays exactly that colour.
    const Pixels opaque = [] {
        Pixels p = canonical_noise(27 * 22, 3);
        // Pixels the noise had cleared to 0 turn into opaque black here, so the picture still has
        // hard contrasts that make the weights overshoot.
        for (u32& v : p) v |= 0xFF000000u;
        return p;
    }();
    for (u32 p : filtered(opaque, 27, 22)) ASSERT_EQ(p >> 24, 0xFFu);
    for (u32 p : filtered(Pixels(1, 0xFF3366CCu), 1, 1)) ASSERT_EQ(p, 0xFF3366CCu);
    // One dark colour under varying alpha beside transparent pixels whose colour bytes are
    // white: the edge keeps the dark colour exactly, never brighter (without the
    // premultiplication the white would bleed in).
    Pixels edge(40 * 27);
    for (unsigned y = 0; y < 27; ++y)
        for (unsigned x = 0; x < 40; ++x) {
            // Alpha climbs by 40 per column and by 1 per row: x == 12, y == 5 gives 85, and from x
            // == 17 on it is 255. The test for x < 10 comes first because x - 10 is unsigned and
            // would wrap.
            const u32 a = x < 10 ? 0 : std::min(255u, (x - 10) * 40 + y);
            edge[y * 40 + x] = a == 0 ? 0x00FFFFFFu : a << 24 | 0x202020u;
        }
    for (u32 p : filtered(edge, 40, 27)) {
        // A pixel dropped as transparent has no colour to compare. In the others each visible tap
        // adds 0x20 times its weighted alpha, so the division gives 0x20 back whatever the alpha.
        if (p == 0) continue;
        ASSERT_EQ(p & 0x00FFFFFFu, 0x202020u) << std::hex << p;
    }
}

TEST(IconUpscale, RefusesSizesOutsideTheIcons) {
    // Both buffers are big enough for 161 x 181, so a size accepted by mistake fails the
    // expectation instead of running out of bounds. The 7 shows whether a refused call wrote to
    // the start of the output.
    Pixels src(161 * 181, 0xFF000000u), out(static_cast<std::size_t>(hd(161)) * hd(181), 7);
    EXPECT_FALSE(upscale_icon_pixels(src.data(), 161, 1, out.data()));
    EXPECT_FALSE(upscale_icon_pixels(src.data(), 1, 181, out.data()));
    EXPECT_FALSE(upscale_icon_pixels(src.data(), 0, 1, out.data()));
    EXPECT_FALSE(upscale_icon_pixels(nullptr, 1, 1, out.data()));
    EXPECT_EQ(out[0], 7u);
}

TEST(IconList, SortedAndFound) {
    const icon_entry* list = icon_list();
    unsigned wmax = 0, hmax = 0;
    for (std::size_t i = 0; i < icon_count; ++i) {
        if (i) {
            // Strictly ascending by bytes, which also rules out a name listed twice.
            ASSERT_LT(std::string(list[i - 1].name), std::string(list[i].name));
        }
        ASSERT_EQ(icon_find(list[i].name), &list[i]);
        wmax = std::max<unsigned>(wmax, list[i].width);
        hmax = std::max<unsigned>(hmax, list[i].height);
    }
    // The limits must be reached by some icon, not merely be large enough; a change to the list
    // that moves the largest side has to move the constant too.
    EXPECT_EQ(wmax, icon_width_max);
    EXPECT_EQ(hmax, icon_height_max);
    struct Case {
        const char* name;
        unsigned w, h;
    };
    for (const Case& c : {Case{"buero/bilanz_gross.bmp", 32, 28}, Case{"hilfe/grafik/m01.bmp", 31, 31},
                          Case{"hilfe/grafik/winok05.bmp", 151, 173}, Case{"fanartikel/fan067_wasistdas.bmp", 32, 32},
                          Case{"pokal/weltpokal.jpg", 75, 101}, Case{"spinfo/balken_gelb.bmp", 18, 110},
                          Case{"spielvorbereitung/sch010.bmp", 27, 22}, Case{"wetter/wetterstrahl.bmp", 40, 27}}) {
        const icon_entry* e = icon_find(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->width, c.w) << c.name;
        EXPECT_EQ(e->height, c.h) << c.name;
    }
    // The lookup wants the exact full name: a missing extension, a capital letter or another
    // extension finds nothing, and neither does a name sorting before or after those tested above.
    for (const char* missing : {"", "buero/bilanz_gross", "Buero/bilanz_gross.bmp", "pokal/weltpokal.bmp",
                                "fanartikel/fan068.bmp", "zzz"})
        EXPECT_EQ(icon_find(missing), nullptr) << missing;
}
