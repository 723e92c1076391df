/*
 * Keeps one bit per logical pixel and a running count of set bits, so that a draw learns whether
 * it completed the screen without scanning the map. A draw is clipped to the screen and the clip
 * rectangle, turned into word masks and merged row by row. The map belongs to one target and one
 * value of the missed counter; a change in either empties it before the new draw counts.
 */
#include "shim/pipeline/coverage.h"

#include <algorithm>
#include <cstring>

namespace {

// A population count without the POPCNT instruction (the 32-bit target may not have it,
// and the compiler's builtin then calls a library routine).
inline unsigned popcount(std::uint32_t v) {
    // Counts are summed in pairs, then nibbles, then bytes; the multiplication gathers the four
    // byte sums in the top byte.
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (v * 0x01010101u) >> 24;
}

// Bits lo..hi-1 of a word (0 <= lo < hi <= 32).
std::uint32_t span_mask(int lo, int hi) {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    const std::uint32_t upper = hi == 32 ? 0xFFFFFFFFu : ((1u << hi) - 1u);
    return upper & ~((1u << lo) - 1u);
}

}  // namespace

void OpaqueCoverage::clear() {
    if (count_) std::memset(bits_, 0, sizeof bits_);
    count_ = 0;
}

void OpaqueCoverage::reset(HdRenderStats& stats) {
    clear();
    missed_ = stats.missed;
    target_ = 0;
    stats.opaque = 0;
}

bool OpaqueCoverage::draw(HdRenderStats& stats, std::uint32_t target, std::int32_t x, std::int32_t y,
                          std::int32_t w, std::int32_t h, std::uint32_t clip_mode, const LogicalRect& clip) {
    if (w <= 0 || h <= 0 || target == 0) return false;
    if (target != target_ || stats.missed != missed_) {
        clear();
        target_ = target;
        missed_ = stats.missed;
    }
    if (clip_mode & 2u) return false;
    // The sums are 64-bit so that x + w cannot overflow.
    std::int64_t l = x, t = y, r = static_cast<std::int64_t>(x) + w, b = static_cast<std::int64_t>(y) + h;
    l = std::max<std::int64_t>(l, 0);
    t = std::max<std::int64_t>(t, 0);
    r = std::min<std::int64_t>(r, width);
    b = std::min<std::int64_t>(b, height);
    if (clip_mode & 1u) {
        l = std::max<std::int64_t>(l, clip.left);
        t = std::max<std::int64_t>(t, clip.top);
        r = std::min<std::int64_t>(r, clip.right);
        b = std::min<std::int64_t>(b, clip.bottom);
    }
    if (l >= r || t >= b) return false;
    const int x0 = static_cast<int>(l), x1 = static_cast<int>(r);
    const int first = x0 / 32, last = (x1 - 1) / 32;
    // Pixels 30 to 69 touch words 0 to 2: bits 30-31, all of word 1, then bits 0-5, which is 2 +
    // 32 + 6 = 40.
    const std::uint32_t first_mask = span_mask(x0 - first * 32, first == last ? x1 - first * 32 : 32);
    const std::uint32_t last_mask = span_mask(0, x1 - last * 32);
    for (int row = static_cast<int>(t); row < static_cast<int>(b); ++row) {
        std::uint32_t* words = bits_ + row * words_per_row;
        for (int wi = first; wi <= last; ++wi) {
            const std::uint32_t mask = wi == first ? first_mask : (wi == last ? last_mask : 0xFFFFFFFFu);
            // Only bits not yet set are counted, so overlapping draws do not inflate the total.
            const std::uint32_t add = mask & ~words[wi];
            words[wi] |= add;
            count_ += popcount(add);
        }
    }
    stats.opaque = count_;
    if (count_ >= static_cast<std::uint32_t>(width * height)) {
        clear();
        return true;
    }
    return false;
}
