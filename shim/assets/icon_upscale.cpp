/*
 * Enlarges small icons with a separable four-tap cubic filter. upscale_icon_pixels first computes
 * the taps for each output column and row, then filters premultiplied source rows across into a
 * float buffer, and finally filters that buffer down into the output. Dividing by the filtered
 * alpha turns the sums back into plain colours. The SSE2 and scalar branches follow the same
 * steps, so a change to rounding or clamping in one belongs in the other as well.
 */
#include "shim/assets/icon_upscale.h"

#include "shim/assets/texture_pixels.h"

#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using u32 = std::uint32_t;

// Source pixel as premultiplied floats in the order of its bytes: B*A, G*A, R*A, A.
struct alignas(16) quad {
    float v[4];
};

// Alpha stays on the 0..255 scale: blue 200 at alpha 128 is stored as 25600, and dividing by the
// alpha sum later gives 200 again. The largest product, 255 * 255 = 65025, is exact in a float.
quad premultiplied(u32 p) {
    const float a = static_cast<float>(p >> 24);
    return {{static_cast<float>(p & 0xFF) * a, static_cast<float>((p >> 8) & 0xFF) * a,
             static_cast<float>((p >> 16) & 0xFF) * a, a}};
}

}  // namespace

icon_taps icon_filter_taps(unsigned i, unsigned n, unsigned m) {
    // Maps pixel centres to pixel centres. For i = 0, n = 10, m = 16, s is 0.5 * 10 / 16 - 0.5 =
    // -0.1875, so base is -1 and t is 0.8125. The raw indices -2, -1, 0, 1 are clamped to 0, 0, 0,
    // 1, which repeats the border pixel.
    const float s = (static_cast<float>(i) + 0.5f) * static_cast<float>(n) / static_cast<float>(m) - 0.5f;
    const float base = std::floor(s);
    const float t = s - base;
    const int b = static_cast<int>(base);
    icon_taps taps{};
    for (int k = 0; k < 4; ++k) {
        int at = b - 1 + k;
        at = at < 0 ? 0 : (at > static_cast<int>(n) - 1 ? static_cast<int>(n) - 1 : at);
        taps.index[k] = static_cast<unsigned>(at);
    }
    const float t2 = t * t, t3 = t2 * t;
    // The weights add up to 1, so flat areas keep their value. At t = 0.5 they are -0.0625,
    // 0.5625, 0.5625, -0.0625; the negative outer ones can push a sum below 0 or above 255, which
    // is why results are clamped later.
    taps.weight[0] = -0.5f * t3 + t2 - 0.5f * t;
    taps.weight[1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
    taps.weight[2] = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
    taps.weight[3] = 0.5f * t3 - 0.5f * t2;
    return taps;
}

std::uint32_t icon_filter_pixel(float alpha, float red, float green, float blue) {
    // Written as a negation so that NaN also gives 0; it keeps the division below away from zero
    // and negative sums.
    if (!(alpha > 0.0f)) return 0;
    // Rounds to nearest: an alpha of 0.4 becomes 0 and clears the whole pixel, 0.5 becomes 1.
    const u32 a = alpha >= 255.0f ? 255u : static_cast<u32>(alpha + 0.5f);
    if (a == 0) return 0;
    auto channel = [alpha](float sum) -> u32 {
        const float v = sum / alpha;
        if (v >= 255.0f) return 255;
        if (v <= 0.0f) return 0;
        return static_cast<u32>(v + 0.5f);
    };
    return a << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

bool upscale_icon_pixels(const std::uint32_t* src, unsigned w, unsigned h, std::uint32_t* out) {
    // These limits also keep the fixed-size tap and line arrays below large enough.
    if (!src || !out || w < 1 || h < 1 || w > icon_filter_width_max || h > icon_filter_height_max) return false;
    const unsigned W = static_cast<unsigned>(hd(static_cast<std::int32_t>(w)));
    const unsigned H = static_cast<unsigned>(hd(static_cast<std::int32_t>(h)));
    icon_taps columns[hd(icon_filter_width_max)];
    icon_taps rows[hd(icon_filter_height_max)];
    for (unsigned x = 0; x < W; ++x) columns[x] = icon_filter_taps(x, w, W);
    for (unsigned y = 0; y < H; ++y) rows[y] = icon_filter_taps(y, h, H);

    // The filter is separable: each source row is filtered across into `across` (W x h
    // premultiplied quads), then each output row down from four of those rows.
    quad* across = new (std::nothrow) quad[std::size_t(W) * h];
    if (!across) return false;
    quad line[icon_filter_width_max];
    for (unsigned y = 0; y < h; ++y) {
        // Each source pixel is premultiplied once here and then shared by all the output columns
        // that use it.
        for (unsigned x = 0; x < w; ++x) line[x] = premultiplied(src[std::size_t(y) * w + x]);
        quad* dst = across + std::size_t(y) * W;
        for (unsigned x = 0; x < W; ++x) {
            const icon_taps& c = columns[x];
#if defined(__SSE2__)
            // One load takes all four channels of a pixel, so each tap costs one multiply and one
            // add.
            __m128 sum = _mm_mul_ps(_mm_loadu_ps(line[c.index[0]].v), _mm_set1_ps(c.weight[0]));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(line[c.index[1]].v), _mm_set1_ps(c.weight[1])));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(line[c.index[2]].v), _mm_set1_ps(c.weight[2])));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(line[c.index[3]].v), _mm_set1_ps(c.weight[3])));
            _mm_storeu_ps(dst[x].v, sum);
#else
            for (int ch = 0; ch < 4; ++ch) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += line[c.index[k]].v[ch] * c.weight[k];
                dst[x].v[ch] = sum;
            }
#endif
        }
    }
    for (unsigned y = 0; y < H; ++y) {
        const icon_taps& r = rows[y];
        const quad* r0 = across + std::size_t(r.index[0]) * W;
        const quad* r1 = across + std::size_t(r.index[1]) * W;
        const quad* r2 = across + std::size_t(r.index[2]) * W;
        const quad* r3 = across + std::size_t(r.index[3]) * W;
        u32* row = out + std::size_t(y) * W;
#if defined(__SSE2__)
        const __m128 w0 = _mm_set1_ps(r.weight[0]), w1 = _mm_set1_ps(r.weight[1]);
        const __m128 w2 = _mm_set1_ps(r.weight[2]), w3 = _mm_set1_ps(r.weight[3]);
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
        for (unsigned x = 0; x < W; ++x) {
            __m128 sum = _mm_mul_ps(_mm_loadu_ps(r0[x].v), w0);
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(r1[x].v), w1));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(r2[x].v), w2));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(r3[x].v), w3));
            const float alpha = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(3, 3, 3, 3)));
            // Same outcome as icon_filter_pixel: no positive alpha, or one that rounds to 0, gives
            // a fully clear pixel.
            if (!(alpha > 0.0f) || (alpha < 255.0f && alpha + 0.5f < 1.0f)) {
                row[x] = 0;
                continue;
            }
            // Colours un-premultiplied, clamped to 0..255 and rounded; the alpha lane
            // divides to 1 and is replaced below.
            __m128 c = _mm_div_ps(sum, _mm_set1_ps(alpha));
            c = _mm_min_ps(_mm_max_ps(c, zero), top);
            // Adding a half and truncating rounds as the scalar branch does; the values are
            // already clamped to be non-negative.
            const __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(c, half));
            // Narrows the lanes from 32 to 16 to 8 bits. Blue ends up in the lowest byte, so the
            // low 32 bits already have the 0xAARRGGBB layout, apart from alpha.
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), _mm_setzero_si128());
            const u32 a = alpha >= 255.0f ? 255u : static_cast<u32>(alpha + 0.5f);
            row[x] = (static_cast<u32>(_mm_cvtsi128_si32(packed)) & 0x00FFFFFFu) | a << 24;
        }
#else
        for (unsigned x = 0; x < W; ++x) {
            float s[4];
            for (int ch = 0; ch < 4; ++ch)
                s[ch] = r0[x].v[ch] * r.weight[0] + r1[x].v[ch] * r.weight[1] + r2[x].v[ch] * r.weight[2] +
                        r3[x].v[ch] * r.weight[3];
            // s is in byte order B, G, R, A, while the function takes alpha first, hence the
            // reversed arguments.
            row[x] = icon_filter_pixel(s[3], s[2], s[1], s[0]);
        }
#endif
    }
    delete[] across;
    return true;
}
