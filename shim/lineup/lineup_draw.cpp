/*
 * Renders the line-up by plain pixel work: the pitch pattern, a disc-shaped bust per starter, the
 * cards and the bench. lu_compose drives it: it copies the game's frame, lays the pitch over it,
 * picks one radius for all figures, then draws slots 0 to 10 as cards and the rest as bench rows.
 * lu_bust resamples a portrait through lu_weights and colours the shirt through lu_trim; its
 * results stay in the caller's cache. Texts are queued on the way and reach the sink after the
 * last pixel, so no later fill can cover them.
 */
#include "shim/lineup/lineup_draw.h"

#include "shim/lineup/lineup_colours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t card_fill = 0x13284A, card_edge = 0x5A7FB8, bench_fill = 0x1B2430, figure_back = 0x1E2C3C;

void fill(std::uint32_t* picture, int x, int y, int w, int h, std::uint32_t colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, lu_width), y1 = std::min(y + h, lu_height);
    for (int row = y0; row < y1; ++row) std::fill(picture + row * lu_width + x0, picture + row * lu_width + x1, colour);
}

void frame_rect(std::uint32_t* picture, int x, int y, int w, int h, std::uint32_t colour) {
    fill(picture, x, y, w, 1, colour);
    fill(picture, x, y + h - 1, w, 1, colour);
    fill(picture, x, y, 1, h, colour);
    fill(picture, x + w - 1, y, 1, h, colour);
}

// Cubic convolution kernel with parameter -0.65: 1 at the centre, 0 at distances 1 and 2, and
// negative in between, for example about -0.08 at 1.5. The negative part sharpens the result but
// lets weighted sums leave the range of a channel.
double kernel(double d) {
    const double a = std::fabs(d);
    if (a < 1) return (1.35 * a - 2.35) * d * d + 1;
    if (a < 2) return -0.65 * (a - 1) * (a - 2) * (a - 2);
    return 0;
}

// The shoulders' top line at x (1/31 of the radius, y down from the centre): low at the neck,
// higher towards the arms.
double shoulder_line(double x) { return 19.0 - std::min(std::fabs(x), 20.0) * 0.3; }

bool is_starter_figure(const LuSlot& s) { return s.used && !s.text_card; }

struct Box {
    int x0, y0, x1, y1;
    // Right and bottom edges are exclusive: boxes that just touch do not meet.
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
Box card_box(const LuSlot& s) { return {s.x, s.y, s.x + s.width, s.y + s.height}; }
Box figure_box(const LuSlot& s, int r) {
    const int cx = s.x + s.width / 2;
    return {cx - r, s.y - 2 * r, cx + r, s.y};
}

const char16_t* const position_labels[10] = {u"TO", u"LI", u"IV", u"LV", u"RV", u"RM", u"LM", u"DM", u"OM", u"ST"};

std::size_t length_of(const char16_t* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

std::uint32_t lu_pitch_grass(int i) {
    const int s = ((i - 37) / 35) & 1;
    // The low byte of this part is empty and the blue sum stays below 256 (no more than 5 + 30 +
    // 87 = 122), so the OR below cannot disturb green. Row 37 gives 0x1F4959.
    const std::int32_t high = s * 2048 + ((i * 32) & 0x3F00) - ((i / 19) << 16) + 0x204500;
    return static_cast<std::uint32_t>(high | (s * 5 + i / 14 + 87));
}

void lu_pitch(std::uint32_t* pitch) {
    for (int i = 37; i <= 424; ++i) {
        const std::uint32_t grass = lu_pitch_grass(i);
        // With the low bit of each channel cleared all sums are even, so one division averages the
        // three channels without a remainder sliding into the next one.
        const std::uint32_t line = ((grass & 0xFEFEFE) + 0x92D4C2) / 2;
        std::uint32_t* row = pitch + (i - 37) * lu_pitch_columns;
        for (int j = -407; j <= 406; ++j) {
            const int a = std::abs(j);
            bool on = false;
            if (a <= 392 && i <= 414) {
                // Squared distances from the centre spot at row 37, the penalty spot at row 343
                // and the corner at row 413, column 391. Comparing squares avoids roots: the
                // centre circle runs from 128 * 128 = 16384 to 131 * 131 = 17161.
                const int c2 = (i - 37) * (i - 37) + j * j;
                const int p2 = j * j + (i - 343) * (i - 343);
                const int k2 = (a - 391) * (a - 391) + (i - 413) * (i - 413);
                on = (a >= 389) || (i >= 411) || i < 40 || (c2 >= 16384 && c2 <= 17161) ||
                     (i <= 276 && p2 >= 10201 && p2 <= 10816) || (a <= 220 && i > 273 && (a > 216 || i < 278)) ||
                     (a <= 130 && i > 350 && (a > 126 || i < 354)) || (k2 >= 484 && k2 <= 625);
            }
            row[j + 407] = on ? line : grass;
        }
    }
}

void lu_draw_pitch(std::uint32_t* picture, const std::uint32_t* pitch) {
    for (int k = 0; k < lu_pitch_rows; ++k)
        for (int twice = 0; twice < 2; ++twice) {
            const int y = lu_pitch_top + 2 * k + twice;
            // Row 767 is the last one, reached by the first copy of k = 365. Rows only grow from
            // here, so both loops can end.
            if (y >= lu_height) return;
            std::memcpy(picture + y * lu_width + lu_pitch_left, pitch + k * lu_pitch_columns,
                        lu_pitch_columns * sizeof(std::uint32_t));
        }
}

unsigned lu_weights(double center, double scale, int size, int& first, double* weights) {
    // Shrinking widens the kernel with the scale, so that source pixels between two destination
    // pixels are not skipped; enlarging keeps a width of at least one source pixel.
    const double width = std::max(1.0, 0.84 * scale);
    const double support = 2 * width;
    int lo = static_cast<int>(std::floor(center - support + 0.5));
    int hi = static_cast<int>(std::ceil(center + support - 0.5));
    lo = std::max(lo, 0);
    hi = std::min(hi, size - 1);
    // The weight arrays hold 18 entries. lu_bust stays below this cut: at radius 12 the scale is
    // 3.96 and the support 6.65, which gives at most 15 taps.
    if (hi - lo + 1 > 18) {
        const int mid = static_cast<int>(std::floor(center));
        lo = std::max(0, mid - 8);
        hi = std::min(size - 1, lo + 17);
    }
    double sum = 0;
    unsigned n = 0;
    for (int k = lo; k <= hi; ++k, ++n) {
        weights[n] = kernel((k + 0.5 - center) / width);
        sum += weights[n];
    }
    first = lo;
    if (n == 0 || sum == 0) return 0;
    // Dividing by the sum restores full brightness where taps were cut off at the source's edge.
    for (unsigned k = 0; k < n; ++k) weights[k] /= sum;
    return n;
}

bool lu_trim(unsigned pattern, double x, double y, double limit) {
    const double a = std::fabs(x);
    // Two bands that move outwards on the way down: 14.1 to 19 from the middle at y = 18, 19.1 to
    // 24 at y = 28. Returning here, before the collar test, leaves pattern 0 without a collar.
    if (pattern == 0) {
        const double v = a - (y - 18) / 2;
        return v >= 14.1 && v <= 19;
    }
    // The collar. A pattern without a case below, such as 1, shows nothing else.
    if (a <= 11 && y < limit + 1.6) return true;
    switch (pattern) {
    case 2: return a < 3.8 || (a > 11 && a < 18);
    case 3: return y > 19 && y < 23;
    case 4: return x < 0;
    case 5: return a > 17 || (y < 19 && a > 10);
    case 6: return y > 21 && y < 25;
    case 7: return a > 17;
    case 8: return a < 9;
    // Cells of 7 by 6. Adding 35 keeps the first quotient positive across the disc; truncation
    // towards 0 would otherwise make a double cell in the middle. At y = 20, x = 0 gives 5 + 1,
    // even, the shirt; x = 7 gives 6 + 1, odd, the second colour.
    case 9: return ((static_cast<int>(std::trunc((x + 35) / 7)) + static_cast<int>(std::trunc((y - 14) / 6))) & 1) != 0;
    case 10: return x > (y - 20) * 1.25;
    default: return false;
    }
}

int lu_layout_radius(const LuSlot* slots) {
    int order[11], n = 0;
    for (int i = 0; i <= 10; ++i)
        if (is_starter_figure(slots[i])) order[n++] = i;
    // Sorted from top to bottom, so a figure is tested against the cards and figures before it in
    // this order. Text cards take no part.
    std::stable_sort(order, order + n, [&](int a, int b) { return slots[a].y < slots[b].y; });
    // Two cards in one column at y 100 and 200, each 40 high: the lower figure needs 200 - 2r >=
    // 140, so the result is 30. Radius 12 is returned untested.
    for (int r = 31; r > 12; --r) {
        bool clear = true;
        for (int a = 0; a < n && clear; ++a)
            for (int b = 0; b < a && clear; ++b) {
                const Box f = figure_box(slots[order[a]], r);
                clear = !f.meets(card_box(slots[order[b]])) && !f.meets(figure_box(slots[order[b]], r));
            }
        if (clear) return r;
    }
    return 12;
}

void lu_bust(std::uint32_t* out, int r, const std::uint32_t* portrait, std::uint32_t shirt, std::uint32_t second,
             unsigned pattern) {
    // The tap arrays here and the cache's pixels are sized for radius 31, a side of 62.
    r = std::clamp(r, 12, 31);
    const int size = 2 * r;
    // The disc's diameter spans 95 portrait pixels, so the 93 rows nearly fill it at any radius.
    const double scale = 47.5 / r;
    const double unit = 31.0 / r;  // figure units per pixel
    // The portrait's columns centred, its top at the disc's top.
    const double head_width = lu_portrait_width / scale;
    const double head_left = r - head_width / 2;
    // Separable resampling: the rows' taps first, then the columns'.
    static thread_local double row_w[62][18], col_w[62][18];
    int row_first[62], col_first[62];
    unsigned row_n[62], col_n[62];
    for (int k = 0; k < size; ++k) {
        row_n[k] = lu_weights((k + 0.5) * scale, scale, lu_portrait_height, row_first[k], row_w[k]);
        col_n[k] = lu_weights((k - head_left + 0.5) * scale, scale, lu_portrait_width, col_first[k], col_w[k]);
    }
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            // Pixel centres in units of 1/31 radius keep the disc test and the shirt patterns
            // independent of r.
            const double x = (px + 0.5 - r) * unit, y = (py + 0.5 - r) * unit;
            std::uint32_t& o = out[py * size + px];
            if (x * x + y * y > 31.0 * 31.0) {
                o = 0;
                continue;
            }
            const double limit = shoulder_line(x);
            std::uint32_t colour = figure_back;
            if (y > limit) {
                colour = lu_trim(pattern, x, y, limit) ? second : shirt;
            } else if (portrait && px >= head_left && px < head_left + head_width && row_n[py] && col_n[px]) {
                double c[3] = {0, 0, 0};
                for (unsigned a = 0; a < row_n[py]; ++a) {
                    const std::uint32_t* src = portrait + (row_first[py] + a) * lu_portrait_width + col_first[px];
                    for (unsigned b = 0; b < col_n[px]; ++b) {
                        const double w = row_w[py][a] * col_w[px][b];
                        c[0] += w * ((src[b] >> 16) & 0xFF);
                        c[1] += w * ((src[b] >> 8) & 0xFF);
                        c[2] += w * (src[b] & 0xFF);
                    }
                }
                colour = 0;
                // The kernel's negative part can push a channel below 0 or above 255, which would
                // spill into its neighbours without the clamp.
                for (int k = 0; k < 3; ++k)
                    colour = colour << 8 | static_cast<std::uint32_t>(std::clamp(std::lround(c[k]), 0l, 255l));
            } else if (lu_trim(pattern, x, y, limit) && y > limit - 1.6 && std::fabs(x) <= 11) {
                colour = second;  // the collar above the neckline
            }
            // The top byte tells a black pixel of the figure from the 0 outside the disc, which
            // lu_compose skips.
            o = 0xFF000000u | colour;
        }
}

void lu_compose(const std::uint32_t* frame, std::uint32_t* picture, const LuSlot* slots, const std::uint32_t* pitch,
                LuFigureCache& figures, lu_text_sink texts, void* context, const std::uint32_t* flags) {
    std::memcpy(picture, frame, sizeof(std::uint32_t) * lu_width * lu_height);
    lu_draw_pitch(picture, pitch);
    const int r = lu_layout_radius(slots);
    // The queue holds pointers, not copies, so these strings have to live until the sink has run
    // at the end.
    char16_t numbers[11][2][12];
    // A starter needs four entries at most: name, position, number and value.
    LuText queue[lu_slot_count * 4];
    unsigned queued = 0;
    auto text = [&](int x, int y, int w, int h, const char16_t* s, std::uint32_t colour, int font, bool shrink) {
        LuText& t = queue[queued++];
        t.x = x, t.y = y, t.width = w, t.height = h, t.text = s, t.length = length_of(s), t.colour = colour;
        t.font = font, t.shrink = shrink;
    };
    for (unsigned i = 0; i <= 10; ++i) {
        const LuSlot& s = slots[i];
        if (!s.used) continue;
        fill(picture, s.x, s.y, s.width, s.height, card_fill);
        frame_rect(picture, s.x, s.y, s.width, s.height, card_edge);
        if (s.text_card) {
            text(s.x, s.y, s.width, s.height, s.name, 0xFFFFFF, 2, true);
            continue;
        }
        std::uint32_t shirt = s.shirt, second = s.second;
        unsigned pattern = s.pattern;
        if (s.position == 1) {
            // Position 1 does not wear the team's shirt. Its usual 0xF0AF32 would itself pass this
            // orange test (red 240 > 200, green 175 > 96, blue 50 < 90), so with orange club
            // colours it gets 0x16D4B8 instead.
            const bool orange = (shirt & 0xFF) < 90 && ((shirt >> 8) & 0xFF) > 0x60 && (shirt >> 16) > 0xC8;
            shirt = s.club_colours && orange ? 0x16D4B8 : 0xF0AF32;
            second = 0xFFFCF4;
            pattern = 0;
        }
        LuFigureCache::Entry& f = figures.slot[i];
        // The portrait is compared by address, so its pixels must not change in place while the
        // entry is valid. A new radius redraws the figures.
        if (!f.valid || f.portrait != s.portrait || f.radius != r || f.shirt != shirt || f.second != second ||
            f.pattern != pattern) {
            lu_bust(f.pixels, r, s.portrait, shirt, second, pattern);
            f.portrait = s.portrait, f.radius = r, f.shirt = shirt, f.second = second, f.pattern = pattern;
            f.valid = true;
        }
        const int left = s.x + s.width / 2 - r, top = s.y - 2 * r;
        for (int py = 0; py < 2 * r; ++py) {
            const int y = top + py;
            if (y < 0 || y >= lu_height) continue;
            for (int px = 0; px < 2 * r; ++px) {
                const int x = left + px;
                const std::uint32_t p = f.pixels[py * 2 * r + px];
                if (x >= 0 && x < lu_width && p) picture[y * lu_width + x] = p & 0xFFFFFF;
            }
        }
        // The card: name on the upper half, position, number and value below.
        const int half = s.height / 2, third = s.width / 3;
        int name_left = s.x + 2;
        const std::uint32_t* flag = flags && s.nation < lu_flag_count ? flags + s.nation * lu_flag_pixels : nullptr;
        // A first pixel of 0 marks a nation without a flag; the name then keeps the full width.
        if (flag && flag[0]) {
            const int fx = s.x + 3, fy = s.y + (half - lu_flag_height) / 2 + 1;
            for (int y = 0; y < lu_flag_height; ++y)
                for (int x = 0; x < lu_flag_width; ++x)
                    if (fx + x >= 0 && fx + x < lu_width && fy + y >= 0 && fy + y < lu_height)
                        picture[(fy + y) * lu_width + fx + x] = flag[y * lu_flag_width + x] & 0xFFFFFF;
            name_left = fx + lu_flag_width + 2;
        }
        text(name_left, s.y, s.x + s.width - 2 - name_left, half, s.name, 0xFFFFFF, 1, true);
        const char16_t* label = s.position >= 1 && s.position <= 10 ? position_labels[s.position - 1] : u"";
        text(s.x, s.y + half, third, s.height - half, label, 0x8AFFD8, 4, false);
        char ascii[12];
        std::snprintf(ascii, sizeof ascii, "%u", static_cast<unsigned>(s.number));
        for (int k = 0; k < 12; ++k) numbers[i][0][k] = static_cast<unsigned char>(ascii[k]);
        // The value is held in tenths: 87 becomes "8.7".
        std::snprintf(ascii, sizeof ascii, "%u.%u", s.value / 10u, s.value % 10u);
        for (int k = 0; k < 12; ++k) numbers[i][1][k] = static_cast<unsigned char>(ascii[k]);
        text(s.x + third, s.y + half, third, s.height - half, numbers[i][0], 0xFFFFFF, 4, false);
        // The last column takes the remainder of the division: a width of 100 gives 33, 33 and 34.
        text(s.x + 2 * third, s.y + half, s.width - 2 * third, s.height - half, numbers[i][1], 0xFFDE7F, 4, false);
    }
    for (unsigned i = 11; i < lu_slot_count; ++i) {
        const LuSlot& s = slots[i];
        if (!s.used) continue;
        fill(picture, s.x, s.y, s.width, s.height, bench_fill);
        frame_rect(picture, s.x, s.y, s.width, s.height, card_edge);
        text(s.x + 2, s.y, s.width - 4, s.height, s.name, 0xFFFFFF, 2, true);
    }
    if (texts)
        for (unsigned k = 0; k < queued; ++k) texts(context, queue[k]);
}
