/*
 * Scales pixel rows by nearest neighbour or bilinear blending, and tests a picture for full
 * opacity. Both scalers work out the source columns once and reuse them for each row. The bilinear
 * one blends the needed source rows along x into a two-row cache, then blends those two along y
 * into the destination. Source and destination must not overlap, because output is written while
 * source rows are still to be read.
 */
#include "shim/pipeline/upscale.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Both indices are clamped into the source; i0 has the weight 256 - f, so the two weights add up
// to 256.
struct Tap {
    std::uint32_t i0, i1;
    std::uint32_t f;  // weight of i1, 0..255
};

// Computes the two neighbours and the weight for each destination index. From 2 to 4 pixels, index
// 1 lies at 3 * 2 * 128 / 4 - 128 = 64, so it takes pixel 0 with weight 192 and pixel 1 with 64.
// Index 0 lies at -64, where both neighbours clamp to pixel 0.
void taps(std::uint32_t m, std::uint32_t n, std::vector<Tap>& out) {
    out.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::int64_t pos = bilinear_position(i, m, n);
        std::int64_t a = pos >> 8;  // floor, also below 0
        // Matches the floor above for negative positions too: -64 is -1 * 256 + 192.
        const auto f = static_cast<std::uint32_t>(pos & 255);
        std::int64_t b = a + 1;
        const std::int64_t last = static_cast<std::int64_t>(m) - 1;
        a = a < 0 ? 0 : (a > last ? last : a);
        b = b < 0 ? 0 : (b > last ? last : b);
        out[i] = Tap{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), f};
    }
}

// One source row blended along x into `out` (dst width pixels).
void horizontal(const unsigned char* row, const std::vector<Tap>& xs, std::uint32_t* out) {
    const std::size_t n = xs.size();
    for (std::size_t x = 0; x < n; ++x) {
        const Tap& t = xs[x];
        std::uint32_t a, b;
        std::memcpy(&a, row + 4 * t.i0, 4);
        std::memcpy(&b, row + 4 * t.i1, 4);
        const std::uint32_t wa = 256 - t.f, wb = t.f;
        // Two channels share one word, each with 8 spare bits above it. The largest sum, 255 * 256
        // + 128 = 65408, cannot carry into its neighbour. Values 100 and 200 with f = 64 give
        // 32128 >> 8 = 125.
        const std::uint32_t rb = (((a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb + 0x00800080u) >> 8) & 0x00FF00FFu;
        const std::uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb + 0x00800080u) >> 8) & 0x00FF00FFu;
        out[x] = rb | (ga << 8);
    }
}

void vertical(const std::uint32_t* r0, const std::uint32_t* r1, std::uint32_t f, std::uint32_t n, unsigned char* out) {
    const std::uint32_t wa = 256 - f, wb = f;
    std::uint32_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: (a * wa + b * wb + 128) >> 8 stays below 2^16.
    const __m128i zero = _mm_setzero_si128();
    // A weight of 256 still works: 255 * 256 = 65280 fits an unsigned 16-bit lane, so the low half
    // of the product is all of it.
    const __m128i va = _mm_set1_epi16(static_cast<short>(wa));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(wb));
    const __m128i round = _mm_set1_epi16(128);
    for (; x + 4 <= n; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
        __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), va),
                                                 _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), vb)), round);
        __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), va),
                                                 _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), vb)), round);
        // The shift must be logical, as sums above 32767 would count as negative in an arithmetic
        // one.
        lo = _mm_srli_epi16(lo, 8);
        hi = _mm_srli_epi16(hi, 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(lo, hi));
    }
#endif
    // Finishes the last one to three pixels with the same arithmetic, or the whole row without
    // SSE2.
    for (; x < n; ++x) {
        const std::uint32_t a = r0[x], b = r1[x];
        const std::uint32_t rb = (((a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb + 0x00800080u) >> 8) & 0x00FF00FFu;
        const std::uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb + 0x00800080u) >> 8) & 0x00FF00FFu;
        const std::uint32_t v = rb | (ga << 8);
        std::memcpy(out + 4 * x, &v, 4);
    }
}

}  // namespace

void upscale_nearest(const PixelRows& src, const PixelRows& dst, unsigned bpp) {
    if (!src.rows || !dst.rows || !src.width || !src.height || !dst.width || !dst.height) return;
    // Samples at pixel centres: from 2 to 4 columns the sources are 0, 0, 1, 1. The index stays
    // below the source width because 2x + 1 is below twice the destination width.
    std::vector<std::uint32_t> xs(dst.width);
    for (std::uint32_t x = 0; x < dst.width; ++x)
        xs[x] = static_cast<std::uint32_t>((2ull * x + 1) * src.width / (2ull * dst.width));
    for (std::uint32_t y = 0; y < dst.height; ++y) {
        const auto sy = static_cast<std::uint32_t>((2ull * y + 1) * src.height / (2ull * dst.height));
        const unsigned char* s = src.rows + sy * src.pitch;
        unsigned char* d = dst.rows + y * dst.pitch;
        if (bpp == 4) {
            for (std::uint32_t x = 0; x < dst.width; ++x) std::memcpy(d + 4 * x, s + 4 * xs[x], 4);
        } else if (bpp == 1) {
            for (std::uint32_t x = 0; x < dst.width; ++x) d[x] = s[xs[x]];
        } else {
            for (std::uint32_t x = 0; x < dst.width; ++x) std::memcpy(d + bpp * x, s + bpp * xs[x], bpp);
        }
    }
}

void upscale_bilinear(const PixelRows& src, const PixelRows& dst) {
    if (!src.rows || !dst.rows || !src.width || !src.height || !dst.width || !dst.height) return;
    std::vector<Tap> xs, ys;
    taps(src.width, dst.width, xs);
    taps(src.height, dst.height, ys);
    // Horizontally blended source rows, kept while consecutive HD rows share them.
    std::vector<std::uint32_t> cache(2 * static_cast<std::size_t>(dst.width));
    std::uint32_t* rows[2] = {cache.data(), cache.data() + dst.width};
    // Marks an empty cache row; a real index is at most the height minus 1 and cannot equal it.
    std::uint32_t held[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // Returns the blended source row, computing it only when neither cache row holds it. Scaling 2
    // rows to 4 asks for the pairs 0/0, 0/1, 0/1 and 1/1, yet runs horizontal just twice.
    auto row_of = [&](std::uint32_t sy) -> const std::uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == sy) return rows[k];
        // Replace the older row: HD rows only move forward through the source, so the one
        // with the smaller index is never needed again (fetching i1 never evicts i0).
        const int k = held[0] == 0xFFFFFFFFu ? 0 : (held[1] == 0xFFFFFFFFu ? 1 : (held[0] < held[1] ? 0 : 1));
        horizontal(src.rows + sy * src.pitch, xs, rows[k]);
        held[k] = sy;
        return rows[k];
    };
    for (std::uint32_t y = 0; y < dst.height; ++y) {
        const Tap& t = ys[y];
        const std::uint32_t* r0 = row_of(t.i0);
        const std::uint32_t* r1 = row_of(t.i1);
        vertical(r0, r1, t.f, dst.width, dst.rows + y * dst.pitch);
    }
}

// Stops at the first pixel whose fourth byte is not 0xFF; a picture without pixels counts as
// opaque.
bool all_opaque(const PixelRows& src) {
    for (std::uint32_t y = 0; y < src.height; ++y) {
        const unsigned char* s = src.rows + y * src.pitch;
        for (std::uint32_t x = 0; x < src.width; ++x)
            if (s[4 * x + 3] != 0xFF) return false;
    }
    return true;
}
