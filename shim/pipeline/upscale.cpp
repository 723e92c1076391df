#include "shim/pipeline/upscale.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using u32 = std::uint32_t;

constexpr u32 max_side = 16384;

// One axis' tap: the two source indices (clamped to the picture) and the weight of the
// second, 0..255.
struct Tap {
    u32 i0, i1, f;
};
Tap tap(u32 i, u32 m, u32 n) {
    const std::int64_t pos = bilinear_position(i, m, n);
    const std::int64_t a = pos >> 8;  // floor, also below 0
    const std::int64_t last = static_cast<std::int64_t>(m) - 1;
    auto clamp = [last](std::int64_t v) { return static_cast<u32>(v < 0 ? 0 : (v > last ? last : v)); };
    return Tap{clamp(a), clamp(a + 1), static_cast<u32>(pos & 255)};
}

// (a * (256 - f) + b * f + 128) >> 8 for each channel of two pixels, f 0..256.
inline u32 blend(u32 a, u32 b, u32 f) {
    const u32 wa = 256 - f, wb = f;
    const u32 rb = (((a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb + 0x00800080u) >> 8) & 0x00FF00FFu;
    const u32 ga = ((((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb + 0x00800080u) >> 8) & 0x00FF00FFu;
    return rb | (ga << 8);
}

void vertical(const u32* r0, const u32* r1, u32 f, u32 n, unsigned char* out) {
    u32 x = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: a * (256 - f) + b * f + 128 stays below 2^16.
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_set1_epi16(static_cast<short>(256 - f));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(f));
    const __m128i round = _mm_set1_epi16(128);
    for (; x + 4 <= n; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
        __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), va),
                                                 _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), vb)), round);
        __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), va),
                                                 _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), vb)), round);
        lo = _mm_srli_epi16(lo, 8);
        hi = _mm_srli_epi16(hi, 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) {
        const u32 v = blend(r0[x], r1[x], f);
        std::memcpy(out + 4 * x, &v, 4);
    }
}

// floor((2i + 1) m / 2n) for i = 0, 1, ... without a division per step.
struct NearestStep {
    std::uint64_t q, r, dq, dr, d;
    NearestStep(u32 m, u32 n)
        : q(m / (2ull * n)), r(m % (2ull * n)), dq(2ull * m / (2ull * n)), dr(2ull * m % (2ull * n)), d(2ull * n) {}
    u32 next() {
        const auto v = static_cast<u32>(q);
        q += dq;
        r += dr;
        if (r >= d) {
            r -= d;
            ++q;
        }
        return v;
    }
};

}  // namespace

BilinearScaler::~BilinearScaler() { release(); }

void BilinearScaler::release() {
    delete[] x_left_;
    delete[] x_weights_;
    delete[] y_rows_;
    delete[] y_f_;
    delete[] blended_;
    x_left_ = nullptr;
    x_weights_ = nullptr;
    y_rows_ = nullptr;
    y_f_ = nullptr;
    blended_ = nullptr;
    bands_ = 0;
    sw_ = sh_ = dw_ = dh_ = 0;
}

bool BilinearScaler::ready_for(u32 sw, u32 sh, u32 dw, u32 dh, unsigned bands) const {
    return x_left_ && sw == sw_ && sh == sh_ && dw == dw_ && dh == dh_ && bands >= 1 && bands <= bands_;
}

bool BilinearScaler::prepare(u32 sw, u32 sh, u32 dw, u32 dh, unsigned bands) {
    if (ready_for(sw, sh, dw, dh, bands)) return true;
    release();
    if (!sw || !sh || !dw || !dh || sw > max_side || sh > max_side || dw > max_side || dh > max_side || !bands ||
        bands > max_bands)
        return false;
    x_left_ = new (std::nothrow) u32[dw];
    x_weights_ = new (std::nothrow) std::uint16_t[8 * static_cast<std::size_t>(dw)];
    y_rows_ = new (std::nothrow) u32[2 * static_cast<std::size_t>(dh)];
    y_f_ = new (std::nothrow) std::uint16_t[dh];
    blended_ = new (std::nothrow) u32[2 * static_cast<std::size_t>(dw) * bands];
    if (!x_left_ || !x_weights_ || !y_rows_ || !y_f_ || !blended_) {
        release();
        return false;
    }
    bands_ = bands;
    for (u32 x = 0; x < dw; ++x) {
        const Tap t = tap(x, sw, dw);
        // Each output pixel reads two neighbouring source pixels with one load. Where the
        // edge clamps both taps to one pixel p, the same value comes from the pair (p, p + 1)
        // with weight 0 or from (p - 1, p) with weight 256. A row of one pixel has no pair:
        // `horizontal` copies it.
        u32 left = t.i0, f = t.f;
        if (t.i0 == t.i1 && sw > 1) {
            if (t.i0 + 1 < sw) f = 0;
            else {
                left = t.i0 - 1;
                f = 256;
            }
        }
        x_left_[x] = sw > 1 ? left : 0;
        for (int k = 0; k < 4; ++k) {
            x_weights_[8 * static_cast<std::size_t>(x) + k] = static_cast<std::uint16_t>(256 - f);
            x_weights_[8 * static_cast<std::size_t>(x) + 4 + k] = static_cast<std::uint16_t>(f);
        }
    }
    for (u32 y = 0; y < dh; ++y) {
        const Tap t = tap(y, sh, dh);
        y_rows_[2 * static_cast<std::size_t>(y)] = t.i0;
        y_rows_[2 * static_cast<std::size_t>(y) + 1] = t.i1;
        y_f_[y] = static_cast<std::uint16_t>(t.f);
    }
    sw_ = sw;
    sh_ = sh;
    dw_ = dw;
    dh_ = dh;
    return true;
}

void BilinearScaler::horizontal(const unsigned char* row, u32* out) const {
    const u32 n = dw_;
    if (sw_ == 1) {
        u32 p;
        std::memcpy(&p, row, 4);
        for (u32 x = 0; x < n; ++x) out[x] = p;
        return;
    }
    u32 x = 0;
#if defined(__SSE2__)
    // Two output pixels per register: each pixel's pair (a, b) widened to eight 16-bit
    // lanes and multiplied by its weights (four times 256 - f, four times f); the a and b
    // halves of the two pixels are then added, rounded and narrowed.
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    const auto two = [&](u32 i) {
        const __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * static_cast<std::size_t>(x_left_[i])));
        const __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * static_cast<std::size_t>(x_left_[i + 1])));
        const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x_weights_ + 8 * static_cast<std::size_t>(i)));
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x_weights_ + 8 * static_cast<std::size_t>(i) + 8));
        const __m128i m0 = _mm_mullo_epi16(_mm_unpacklo_epi8(p0, zero), w0);
        const __m128i m1 = _mm_mullo_epi16(_mm_unpacklo_epi8(p1, zero), w1);
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1));
        return _mm_srli_epi16(_mm_add_epi16(sum, round), 8);
    };
    for (; x + 4 <= n; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(two(x), two(x + 2)));
#endif
    for (; x < n; ++x) {
        u32 a, b;
        std::memcpy(&a, row + 4 * static_cast<std::size_t>(x_left_[x]), 4);
        std::memcpy(&b, row + 4 * static_cast<std::size_t>(x_left_[x]) + 4, 4);
        out[x] = blend(a, b, x_weights_[8 * static_cast<std::size_t>(x) + 4]);
    }
}

void BilinearScaler::band_rows(u32 height, unsigned band, unsigned bands, u32* first, u32* last) {
    *first = static_cast<u32>(static_cast<std::uint64_t>(height) * band / bands);
    *last = static_cast<u32>(static_cast<std::uint64_t>(height) * (band + 1) / bands);
}

void BilinearScaler::rows(const PixelRows& src, const PixelRows& dst, u32 first, u32 last, u32* blended) const {
    u32* rows[2] = {blended, blended + dw_};
    u32 held[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // The blended row for source row `sy`, keeping the one the other tap of this output row
    // needs. Output rows move forward through the source, so of two rows in hand the one
    // with the smaller index is never needed again.
    const auto row_of = [&](u32 sy, u32 keep) -> const u32* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == sy) return rows[k];
        int k;
        if (held[0] == keep) k = 1;
        else if (held[1] == keep) k = 0;
        else if (held[0] == 0xFFFFFFFFu) k = 0;
        else if (held[1] == 0xFFFFFFFFu) k = 1;
        else k = held[0] < held[1] ? 0 : 1;
        horizontal(src.rows + static_cast<std::size_t>(sy) * src.pitch, rows[k]);
        held[k] = sy;
        return rows[k];
    };
    for (u32 y = first; y < last; ++y) {
        const u32 i0 = y_rows_[2 * static_cast<std::size_t>(y)], i1 = y_rows_[2 * static_cast<std::size_t>(y) + 1];
        const u32* r0 = row_of(i0, i1);
        const u32* r1 = row_of(i1, i0);
        vertical(r0, r1, y_f_[y], dw_, dst.rows + static_cast<std::size_t>(y) * dst.pitch);
    }
}

bool BilinearScaler::scale(const PixelRows& src, const PixelRows& dst) { return scale_band(src, dst, 0, 1); }

bool BilinearScaler::scale_band(const PixelRows& src, const PixelRows& dst, unsigned band, unsigned bands) {
    if (!src.rows || !dst.rows || !ready_for(src.width, src.height, dst.width, dst.height, bands) || band >= bands)
        return false;
    u32 first = 0, last = 0;
    band_rows(dh_, band, bands, &first, &last);
    rows(src, dst, first, last, blended_ + 2 * static_cast<std::size_t>(dw_) * band);
    return true;
}

void upscale_nearest(const PixelRows& src, const PixelRows& dst, unsigned bpp) {
    if (!src.rows || !dst.rows || !src.width || !src.height || !dst.width || !dst.height) return;
    NearestStep ys(src.height, dst.height);
    for (u32 y = 0; y < dst.height; ++y) {
        const unsigned char* s = src.rows + static_cast<std::size_t>(ys.next()) * src.pitch;
        unsigned char* d = dst.rows + static_cast<std::size_t>(y) * dst.pitch;
        NearestStep xs(src.width, dst.width);
        if (bpp == 4) {
            for (u32 x = 0; x < dst.width; ++x) std::memcpy(d + 4 * x, s + 4 * static_cast<std::size_t>(xs.next()), 4);
        } else if (bpp == 1) {
            for (u32 x = 0; x < dst.width; ++x) d[x] = s[xs.next()];
        } else {
            for (u32 x = 0; x < dst.width; ++x)
                std::memcpy(d + bpp * static_cast<std::size_t>(x), s + bpp * static_cast<std::size_t>(xs.next()), bpp);
        }
    }
}

bool upscale_bilinear(const PixelRows& src, const PixelRows& dst) {
    if (!src.rows || !dst.rows || !src.width || !src.height || !dst.width || !dst.height) return true;
    BilinearScaler scaler;
    if (scaler.prepare(src.width, src.height, dst.width, dst.height) && scaler.scale(src, dst)) return true;
    upscale_nearest(src, dst, 4);
    return false;
}

bool all_opaque(const PixelRows& src) {
    for (u32 y = 0; y < src.height; ++y) {
        const unsigned char* s = src.rows + static_cast<std::size_t>(y) * src.pitch;
        for (u32 x = 0; x < src.width; ++x)
            if (s[4 * x + 3] != 0xFF) return false;
    }
    return true;
}
