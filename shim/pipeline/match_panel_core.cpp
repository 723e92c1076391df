/*
 * Makes the decisions and does the arithmetic behind the TV panel and the enlarged labels, working
 * on plain memory and numbers that the caller hands in. The build data is parsed once into a
 * layout, a module is accepted only when its file and its loaded code agree with that layout, and
 * the same layout then classifies renderer calls and ticker selectors. Captured ticker lines
 * collect in a TickerText, whose serial rises with each stored change and from which rows and
 * accent are derived. The panel picture is scaled to the width chosen by match_place_panel and
 * copied into the frame by tv_compose. Labels are enlarged by the same percentage as the panel,
 * one rectangle per label, with its glyphs placed relative to it.
 */
#include "shim/pipeline/match_panel_core.h"

#include "builddata/build_data.h"
#include "shim/diag/crc32.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

using u32 = std::uint32_t;

// Eight digits are the most that fit 32 bits. The whole text must be consumed, so "12G" fails, and
// so does "0x10", where parsing stops at the x. *out may already be written when the result is
// false.
bool hex(std::string_view text, u32* out) {
    if (text.empty() || text.size() > 8) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, 16);
    return ec == std::errc() && end == text.data() + text.size();
}
// Nine digits at most: 999999999 still fits 32 bits, while ten digits might not.
bool dec(std::string_view text, u32* out) {
    if (text.empty() || text.size() > 9) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, 10);
    return ec == std::errc() && end == text.data() + text.size();
}

bool effect_named(std::string_view name, MatchEffect* out) {
    static constexpr struct {
        const char* name;
        MatchEffect effect;
    } names[] = {{"panel", MatchEffect::panel},     {"display_2", MatchEffect::display_2},
                 {"display_3", MatchEffect::display_3}, {"label_4", MatchEffect::label_4},
                 {"label_5", MatchEffect::label_5}, {"label_6", MatchEffect::label_6},
                 {"ticker", MatchEffect::ticker}};
    for (const auto& n : names)
        if (name == n.name) {
            *out = n.effect;
            return true;
        }
    return false;
}

bool line_named(std::string_view name, TickerLine* out) {
    if (name == "clear") *out = TickerLine::clear;
    else if (name == "start") *out = TickerLine::start;
    else if (name == "score") *out = TickerLine::score;
    else if (name == "1") *out = TickerLine::line1;
    else if (name == "2") *out = TickerLine::line2;
    else if (name == "3") *out = TickerLine::line3;
    else return false;
    return true;
}

// Assembled byte by byte, so p needs no alignment. The top byte is cast before the shift because a
// value such as 0x80 shifted by 24 does not fit a signed int.
u32 get32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// The file offset of `rva` by the file's section table; false when the headers are not a
// PE image's or no section holds the range.
bool file_offset_of(const std::uint8_t* file, std::size_t size, u32 rva, std::size_t length, std::size_t* out) {
    if (size < 0x40 || file[0] != 'M' || file[1] != 'Z') return false;
    const u32 pe = get32(file + 0x3C);
    // The 24 bytes are the signature and the file header, so the section count and optional header
    // size read next lie inside the file. Comparing size - pe after pe > size keeps the
    // subtraction from wrapping.
    if (pe > size || size - pe < 24 || std::memcmp(file + pe, "PE\0\0", 4) != 0) return false;
    const u32 sections = file[pe + 6] | file[pe + 7] << 8;
    const u32 optional = file[pe + 20] | file[pe + 21] << 8;
    const std::size_t table = static_cast<std::size_t>(pe) + 24 + optional;
    if (sections > 96 || table > size || (size - table) / 40 < sections) return false;
    for (u32 i = 0; i < sections; ++i) {
        const std::uint8_t* s = file + table + 40 * i;
        const u32 vaddr = get32(s + 12), raw_size = get32(s + 16), raw = get32(s + 20);
        // The order matters: once rva >= vaddr is known, the unsigned differences cannot wrap. Raw
        // size is used and not virtual size, because bytes that exist only in memory have no place
        // in the file.
        if (rva < vaddr || rva - vaddr >= raw_size || raw_size - (rva - vaddr) < length) continue;
        const std::size_t at = static_cast<std::size_t>(raw) + (rva - vaddr);
        if (at > size || size - at < length) return false;
        *out = at;
        return true;
    }
    return false;
}

}  // namespace

MatchLayout match_layout_parse() {
    MatchLayout l;
    const build_data::Table* t = build_data::table("match_module");
    if (!t) return l;
    // One bad field turns ok false for good and stops the parsing of later fields, yet rows are
    // still appended with whatever they hold. The lists may therefore be used only when valid is
    // set at the end.
    bool ok = true, have_size = false, have_crc = false, have_from = false;
    for (const build_data::Row& row : t->rows) {
        const std::string_view key = row.key();
        if (key == "size") {
            ok = ok && dec(row.field(1), &l.size);
            have_size = true;
        } else if (key == "crc32") {
            ok = ok && hex(row.field(1), &l.crc32);
            have_crc = true;
        } else if (key == "relocated_from") {
            ok = ok && hex(row.field(1), &l.relocated_from);
            have_from = true;
        } else if (key == "code") {
            u32 v = 0;
            ok = ok && hex(row.field(1), &v);
            l.code.push_back(v);
        } else if (key == "call") {
            MatchCallSite c;
            c.export_name = std::string(row.field(1));
            u32 arg = 0;
            // Fields in order: export name, return offset, argument number counted from 1, first
            // and last offset of the accepted range (both inclusive), effect.
            ok = ok && !c.export_name.empty() && hex(row.field(2), &c.return_offset) && dec(row.field(3), &arg) &&
                 arg >= 1 && arg <= 16 && hex(row.field(4), &c.first) && hex(row.field(5), &c.last) &&
                 c.first <= c.last && effect_named(row.field(6), &c.effect);
            c.argument = arg;
            l.calls.push_back(c);
        } else if (key == "line") {
            TickerSelector s;
            ok = ok && hex(row.field(1), &s.offset) && line_named(row.field(2), &s.meaning);
            l.lines.push_back(s);
        }
    }
    // Ticker lines are not required: without them match_ticker_line answers unknown for every
    // selector.
    l.valid = ok && have_size && have_crc && have_from && l.size > 0 && !l.code.empty() && !l.calls.empty();
    return l;
}

const MatchLayout& match_layout() {
    // Parsed on the first call and kept until the program ends, so the site pointers that
    // match_classify hands out from this layout stay good.
    static const MatchLayout layout = match_layout_parse();
    return layout;
}

const char* match_refusal_text(MatchRefusal r) {
    switch (r) {
    case MatchRefusal::none: return "accepted";
    case MatchRefusal::no_layout: return "no build data";
    case MatchRefusal::file_unreadable: return "file not readable";
    case MatchRefusal::size: return "size differs";
    case MatchRefusal::checksum: return "crc32 differs";
    case MatchRefusal::code_unreadable: return "code not readable";
    case MatchRefusal::code: return "code differs";
    }
    return "?";
}

// Runs from cheap to costly: file size, checksum of the whole file, then the code in memory at
// each listed offset. The first difference decides the answer, and a null file counts as a size
// difference.
MatchRefusal match_check_module(const MatchLayout& layout, const std::uint8_t* file, std::size_t file_size,
                                u32 base, MatchModuleReader loaded, void* context) {
    if (!layout.valid) return MatchRefusal::no_layout;
    if (!file || file_size != layout.size) return MatchRefusal::size;
    if (crc32_zip(file, file_size) != layout.crc32) return MatchRefusal::checksum;
    // How far the module was moved from the address its file was relocated for, modulo 2^32, so a
    // move downwards works too.
    const u32 delta = base - layout.relocated_from;
    for (u32 offset : layout.code) {
        std::size_t at = 0;
        if (!file_offset_of(file, file_size, offset, match_code_length, &at)) return MatchRefusal::code;
        std::uint8_t now[match_code_length];
        if (!loaded || !loaded(context, offset, now, sizeof now)) return MatchRefusal::code_unreadable;
        // Eight bytes must be identical, and the four after them hold an address that moves with
        // the module. Example: relocated from 0x10000000 and loaded at 0x12000000, a file value of
        // 0x10005000 must read 0x12005000. match_code_length must be at least 12 for these reads.
        if (std::memcmp(now, file + at, 8) != 0 || get32(now + 8) != get32(file + at + 8) + delta)
            return MatchRefusal::code;
    }
    return MatchRefusal::none;
}

// The first site that matches on return offset, export name and argument range wins, so the row
// order in the build data counts where ranges overlap. The returned site points into `layout`,
// which must outlive it.
MatchCall match_classify(const MatchLayout& layout, const char* export_name, u32 return_offset, const u32* args,
                         unsigned arg_count, u32 base) {
    MatchCall result;
    if (!export_name || !args) return result;
    for (const MatchCallSite& c : layout.calls) {
        if (c.return_offset != return_offset || c.argument > arg_count || c.export_name != export_name) continue;
        // The argument is compared as an offset from the module base. An address below the base
        // wraps to a very large number and so normally falls outside the range.
        const u32 v = args[c.argument - 1] - base;
        if (v < c.first || v > c.last) continue;
        result.effect = c.effect;
        result.site = &c;
        return result;
    }
    return result;
}

TickerLine match_ticker_line(const MatchLayout& layout, u32 selector_offset) {
    for (const TickerSelector& s : layout.lines)
        if (s.offset == selector_offset) return s.meaning;
    return TickerLine::unknown;
}

// Leaves capturing as it was, so lines following a clear are still taken if a start came before.
// The serial rises so that a reader comparing it notices the emptied ticker.
void ticker_clear(TickerText& tv) {
    std::memset(tv.line, 0, sizeof tv.line);
    tv.max = 0;
    tv.flag = false;
    ++tv.serial;
}

bool cp1252_to_utf16(const char* text, std::size_t length, char16_t* out, std::size_t capacity) {
    // 0x80 .. 0x9F; the five bytes the code page leaves free map to the control characters
    // of the same value, as Windows converts them.
    static constexpr char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Length equal to capacity is refused as well, since the terminator needs one more place.
    if (!out || capacity == 0 || length >= capacity) return false;
    for (std::size_t i = 0; i < length; ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and miss the table.
        // Bytes from 0xA0 up have the same value in both encodings.
        const auto c = static_cast<unsigned char>(text[i]);
        out[i] = c >= 0x80 && c < 0xA0 ? high[c - 0x80] : static_cast<char16_t>(c);
    }
    out[length] = 0;
    return true;
}

std::size_t ticker_length(const char16_t* line) {
    std::size_t n = 0;
    while (n < ticker_slot && line[n]) ++n;
    return n;
}

void ticker_capture(TickerText& tv, TickerLine meaning, const char* text, std::size_t available) {
    unsigned index = 0;
    switch (meaning) {
    case TickerLine::unknown: return;
    case TickerLine::clear: ticker_clear(tv); return;
    case TickerLine::start:
        ticker_clear(tv);
        tv.capturing = true;
        index = 0;
        break;
    case TickerLine::score:
        if (!tv.capturing) return;
        // A score shares slot 1 with an ordinary first line; the flag is what tells the two apart.
        tv.flag = true;
        index = 1;
        break;
    case TickerLine::line1: index = 1; break;
    case TickerLine::line2: index = 2; break;
    case TickerLine::line3: index = 3; break;
    }
    if (!tv.capturing) return;
    // Since the terminator must lie within ticker_slot bytes, the text is at most ticker_slot - 1
    // long and the conversion below has room for it.
    if (available > ticker_slot) available = ticker_slot;
    const void* end = text ? std::memchr(text, 0, available) : nullptr;
    if (!end) {
        tv.capturing = false;  // no terminator within the slot: not a text we keep
        return;
    }
    std::size_t n = static_cast<std::size_t>(static_cast<const char*>(end) - text);
    while (n && text[n - 1] == ' ') --n;
    if (n == 0) {
        // An empty headline ends the capture. An empty further line is ignored and leaves that
        // slot's earlier text in place.
        if (index == 0) tv.capturing = false;
        return;
    }
    if (!cp1252_to_utf16(text, n, tv.line[index], ticker_slot)) {
        tv.capturing = false;
        return;
    }
    if (index > tv.max) tv.max = index;
    ++tv.serial;
}

// Enlargement in percent for screen width m: 120 up to 815, then in proportion to 150 at 1024, at
// most 200. At 816 the formula gives 122912 / 1024 = 120, so there is no jump; 1280 gives 188.
std::uint32_t match_scale_percent(std::uint32_t m) {
    if (m < 816) return 120;
    const std::uint64_t w = (150ull * m + 512) / 1024;
    return w > 200 ? 200 : static_cast<u32>(w);
}

// Accepts only a 512 by 128 bitmap, centred, with its top at most 128 rows above the screen's
// bottom edge; otherwise the panel is returned as constructed. For 1024 by 768 and t0 = 640, w is
// 150, giving a panel of 768 by 192 at (128, 576).
MatchPanel match_place_panel(u32 m, u32 v, std::int32_t x, std::int32_t t0, u32 bw, u32 bh) {
    MatchPanel p;
    if (bw != 512 || bh != 128 || m < 640 || m > 4096 || v < 480 || v > 3072) return p;
    if (x != static_cast<std::int32_t>(m / 2) - 256) return p;
    if (t0 < static_cast<std::int32_t>(v) - 128 || t0 > static_cast<std::int32_t>(v)) return p;
    const u32 w = match_scale_percent(m);
    // Fixed-point form of about 1.28 * w, that is 128 rows at w percent: 120 gives 154, 150 gives
    // 192, 200 gives 256. The width is four times this, which keeps it divisible by 4 as
    // match_panel_fits demands.
    const std::int32_t h = static_cast<std::int32_t>(((w & 0x1FFu) * 671104u + 251664u) >> 19);
    p.width = 4 * h;
    p.height = h;
    p.x = (static_cast<std::int32_t>(m) - 4 * h) / 2;
    // The distance from the bottom edge is scaled, not the top, so a ticker sliding in moves the
    // panel in step. At t0 = v the distance is 0 and p.y equals v, which match_panel_fits rejects
    // as not visible.
    p.y = static_cast<std::int32_t>(v) -
          static_cast<std::int32_t>((static_cast<u32>(static_cast<std::int32_t>(v) - t0) * w + 50) / 100);
    return p;
}

// The panel must lie fully inside the picture sideways and start within its last p.height rows. It
// may run past the bottom, the one edge where tv_compose cuts.
bool match_panel_fits(const MatchPanel& p, u32 w, u32 h) {
    if (p.width < 512 || p.width > 1024 || p.width % 4 != 0 || p.height != p.width / 4) return false;
    if (w < 640 || w > 4096 || h < 480 || h > 3072) return false;
    const std::int64_t right = static_cast<std::int64_t>(p.x) + p.width;
    return p.x >= 0 && right <= w && p.y >= static_cast<std::int64_t>(h) - p.width / 4 &&
           p.y < static_cast<std::int64_t>(h);
}

namespace {

bool contains_at(const char16_t* s, std::size_t n, std::size_t at, std::u16string_view word) {
    // The length test comes first, so with n = 0 a null s is never read; ticker_accent relies on
    // this.
    return at + word.size() <= n && std::u16string_view(s + at, word.size()) == word;
}

}  // namespace

TickerAccent ticker_accent(const char16_t* line0) {
    const std::size_t n = line0 ? ticker_length(line0) : 0;
    const std::u16string_view text(line0 ? line0 : u"", n);
    const std::size_t card = text.find(u"Karte");
    if (card != std::u16string_view::npos) {
        // Only the text before "Karte" is searched, and "ot" without its first letter finds both
        // "Rote" and "rote". "Gelb-Rote Karte" thus counts as red and "Gelbe Karte" as yellow.
        if (text.substr(0, card).find(u"ot") != std::u16string_view::npos) return {255, 64, 78, TickerSymbol::red_card};
        return {255, 203, 32, TickerSymbol::yellow_card};
    }
    // Reached only when no card is named. The trailing space keeps longer words beginning with
    // "Tor" from matching.
    if (contains_at(line0, n, 0, u"Tor ") || contains_at(line0, n, 0, u"Eigentor "))
        return {66, 242, 178, TickerSymbol::ball};
    return {62, 202, 255, TickerSymbol::flag};
}

TickerRows ticker_rows(const TickerText& tv) {
    TickerRows rows;
    const unsigned max = tv.max < ticker_lines ? tv.max : ticker_lines - 1;
    unsigned further = 0;
    for (unsigned i = 1; i <= max; ++i)
        if (tv.line[i][0]) ++further;
    // Start of the headline by the number of filled further lines: the more there are, the higher
    // it begins.
    static constexpr std::int32_t first_y[ticker_lines] = {126, 94, 79, 66};
    const std::int32_t y = first_y[further];
    rows.row[0] = TickerRow{0, 260, y, 977, 73, 55};
    rows.count = 1;
    if (further) {
        rows.separator = true;
        rows.separator_y = y;
        const std::int32_t height = further == 3 ? 46 : 58, size = further == 3 ? 35 : 41;
        // With three further lines the rows start at 152, 198 and 244 and end at 290; with two
        // they start at 165 and 223 and end at 281.
        std::int32_t at = y + 86;
        for (unsigned i = 1; i <= max; ++i) {
            if (!tv.line[i][0]) continue;
            rows.row[rows.count++] = TickerRow{i, 262, at, 975, height, size};
            at += height;
        }
    }
    return rows;
}

std::uint32_t tv_background(u32 i, u32 j) {
    // Rows left to the bottom, so the colour darkens downwards; beyond the last row it stays 0
    // instead of wrapping. At d = 300 the base colour is (5, 40, 72), and (7, 45, 80) within a
    // stripe.
    const u32 d = j < tv_height ? tv_height - j : 0;
    u32 r = d / 52, g = d / 15 + 20, b = d / 10 + 42;
    // Faint diagonal stripes, a third of each period of 96.
    if ((i + j / 4) % 96 < 32) {
        r += 2;
        g += 5;
        b += 8;
    }
    return 0xFF000000u | r << 16 | g << 8 | b;
}

void tv_fill_background(u32* pixels) {
    for (u32 j = 0; j < tv_height; ++j)
        for (u32 i = 0; i < tv_width; ++i) pixels[j * tv_width + i] = tv_background(i, j);
}

// Shrinks the panel to t by t / 4 pixels, which `out` must hold without padding between rows. Each
// output pixel is the average of four source pixels.
void tv_scale(const u32* src, u32 t, u32* out) {
    if (!src || !out || t == 0 || t > tv_width) return;
    const u32 rows = t / 4;
    for (u32 r = 0; r < rows; ++r) {
        const u32 y0 = (1280 * r + 320) / t, y1 = (1280 * r + 960) / t;
        const u32* a = src + y0 * tv_width;
        const u32* b = src + y1 * tv_width;
        u32* o = out + static_cast<std::size_t>(r) * t;
        for (u32 k = 0; k < t; ++k) {
            // Samples at one and three quarters of the source span that output pixel k covers. For
            // t = 768, k = 0 reads columns 0 and 1, and the last, k = 767, reads 1279, still
            // inside the row. At t = 1280 both samples are column k, a plain copy.
            const u32 x0 = (1280 * k + 320) / t, x1 = (1280 * k + 960) / t;
            const u32 p = a[x0], q = a[x1], s = b[x0], u = b[x1];
            u32 v = 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8)
                v |= ((((p >> sh) & 0xFF) + ((q >> sh) & 0xFF) + ((s >> sh) & 0xFF) + ((u >> sh) & 0xFF)) / 4) << sh;
            o[k] = v;
        }
    }
}

// `panel` must have been scaled to exactly p.width, since its rows are read without padding;
// `picture` has rows of w pixels. The copy is opaque.
void tv_compose(const u32* panel, const MatchPanel& p, u32* picture, u32 w, u32 h) {
    if (!panel || !picture || !match_panel_fits(p, w, h)) return;
    const u32 t = static_cast<u32>(p.width);
    u32 rows = t / 4;
    if (static_cast<u32>(p.y) + rows > h) rows = h - static_cast<u32>(p.y);
    for (u32 r = 0; r < rows; ++r)
        std::memcpy(picture + static_cast<std::size_t>(p.y + r) * w + p.x, panel + static_cast<std::size_t>(r) * t,
                    static_cast<std::size_t>(t) * 4);
}

// ---- the labels ------------------------------------------------------------------------

bool label_intersects(const LabelRect& a, const LabelRect& b) {
    // An empty rectangle meets nothing, so an empty ticker rectangle blocks no label. Edges that
    // merely touch do not count as overlap, and the 64-bit sums keep far coordinates from
    // overflowing.
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
    const std::int64_t ar = std::int64_t(a.x) + a.width, ab = std::int64_t(a.y) + a.height;
    const std::int64_t br = std::int64_t(b.x) + b.width, bb = std::int64_t(b.y) + b.height;
    return a.x < br && b.x < ar && a.y < bb && b.y < ab;
}

// Rounds halves away from zero on both sides: at 150 percent 5 becomes 8 and -5 becomes -8, where
// adding 50 to the signed product would give -7.
std::int32_t match_scaled(std::int32_t n, u32 w) {
    const std::int64_t m = n < 0 ? -std::int64_t(n) : n;
    const std::int64_t s = (m * w + 50) / 100;
    return static_cast<std::int32_t>(n < 0 ? -s : s);
}

std::int32_t match_label_height(u32 w) { return match_scaled(label_line, w); }

// Enlarges a label around a fixed point chosen by its code, and vertically around its middle. With
// x = 100, width 40 and w = 150 the new width is 60: code 4 stays at x = 100, code 5 moves to 80,
// code 6 to 90.
LabelRect match_label_rect(unsigned code, std::int32_t x, std::int32_t y, std::int32_t width, u32 w) {
    LabelRect r;
    r.width = match_scaled(width < 0 ? 0 : width, w);
    r.height = match_label_height(w);
    const std::int64_t grow = std::int64_t(r.width) - (width < 0 ? 0 : width);
    std::int64_t nx = x;
    if (code == 5) nx = std::int64_t(x) - grow;           // the right edge stays
    else if (code == 6) nx = std::int64_t(x) - grow / 2;  // the centre stays
    r.x = static_cast<std::int32_t>(nx);
    r.y = static_cast<std::int32_t>(std::int64_t(y) - (r.height - label_line) / 2);
    return r;
}

bool label_in_corner(const LabelRect& r, const LabelScreen& s) {
    // Each corner keeps an area of an eighth of the width by a twelfth of the height free: 128 by
    // 64 at 1024 by 768.
    const std::int32_t cw = s.m / 8, ch = s.v / 12;
    const LabelRect corners[4] = {{0, 0, cw, ch}, {s.m - cw, 0, cw, ch}, {0, s.v - ch, cw, ch}, {s.m - cw, s.v - ch, cw, ch}};
    for (const LabelRect& c : corners)
        if (label_intersects(r, c)) return true;
    return false;
}

// Looks for a free height for the label, moving it only vertically, so a label reaching past the
// left or right edge fails at every try. *y is written only on success.
bool hud_separate(const LabelRect& want, const LabelScreen& s, const LabelRect* placed, unsigned count, std::int32_t* y) {
    if (count > label_capacity) count = label_capacity;
    // Two pixels more than the height, so labels of equal height moved by a step do not touch.
    // With y = 300 and height 30 the tries are 300, 268, 332, 236, 364, as far as label_tries
    // allows.
    const std::int64_t step = std::int64_t(want.height) + 2;
    for (unsigned i = 0; i < label_tries; ++i) {
        // 0, -1, +1, -2, +2 steps
        const std::int64_t k = (i + 1) / 2;
        const std::int64_t at = std::int64_t(want.y) + (i % 2 ? -k : k) * step;
        if (at < 0 || at + want.height > s.v || want.x < 0 || std::int64_t(want.x) + want.width > s.m) continue;
        LabelRect r = want;
        r.y = static_cast<std::int32_t>(at);
        if (label_intersects(r, s.ticker) || label_in_corner(r, s)) continue;
        bool free = true;
        for (unsigned j = 0; j < count && free; ++j) free = !label_intersects(r, placed[j]);
        if (!free) continue;
        *y = r.y;
        return true;
    }
    return false;
}

LabelGlyph match_label_glyph(MatchNames& names, const LabelCall& call, const LabelScreen& s, std::int32_t gx,
                             std::int32_t gy, std::int32_t gw, std::int32_t gh) {
    LabelGlyph g;
    if (call.code < 4 || call.code > 6 || gw <= 0 || gh <= 0 || s.m <= 0 || s.v <= 0) return g;
    const u32 w = match_scale_percent(static_cast<u32>(s.m));
    // The first glyph fixes the rectangle for the whole label and later glyphs reuse it. `placed`
    // must be cleared before the next label, or its glyphs land in the old rectangle.
    if (!names.placed) {
        names.label = match_label_rect(call.code, call.x, call.y, call.width, w);
        names.separated = false;
        if (call.code == 6) {
            std::int32_t y = 0;
            // If no free place is found, the label keeps its enlarged position and is not entered
            // in the list, so later labels do not avoid it. Codes 4 and 5 take no part in this.
            names.separated = hud_separate(names.label, s, names.rect, names.count, &y);
            if (names.separated) {
                names.label.y = y;
                if (names.count < label_capacity) names.rect[names.count++] = names.label;
            }
        }
        names.placed = true;
    }
    const LabelRect& r = names.label;
    // Both edges of the glyph scaled from the label's origin, so that neighbouring cells
    // meet as they did (a cell of 8 becomes 10 or 9 wide at W 120, never overlapping).
    const std::int64_t dx = std::int64_t(gx) - call.x, dy = std::int64_t(gy) - call.y;
    // The clamp keeps the result within 32 bits even at 200 percent.
    const auto edge = [&](std::int64_t n) {
        return match_scaled(static_cast<std::int32_t>(n < -0x10000000 ? -0x10000000 : n > 0x10000000 ? 0x10000000 : n), w);
    };
    g.x = static_cast<std::int32_t>(std::int64_t(r.x) + edge(dx));
    g.y = static_cast<std::int32_t>(std::int64_t(r.y) + edge(dy));
    // A difference of scaled edges, not a scaled width: cells of 8 at w = 120 have edges 0, 10,
    // 19, 29, so the widths are 10, 9, 10 and rounding errors do not add up along the text.
    g.width = edge(dx + gw) - edge(dx);
    g.height = edge(dy + gh) - edge(dy);
    if (g.width < 1) g.width = 1;
    if (g.height < 1) g.height = 1;
    g.shadow = call.code == 6;
    // Around the label (and its shadow, one pixel right and down), within the screen.
    const std::int32_t extra = g.shadow ? 1 : 0;
    std::int64_t l = r.x, t = r.y, rr = std::int64_t(r.x) + r.width + extra, b = std::int64_t(r.y) + r.height + extra;
    if (l < 0) l = 0;
    if (t < 0) t = 0;
    if (rr > s.m) rr = s.m;
    if (b > s.v) b = s.v;
    if (rr <= l || b <= t) return g;  // nothing of the label is on the screen: leave it to the game
    g.clip = LabelRect{static_cast<std::int32_t>(l), static_cast<std::int32_t>(t), static_cast<std::int32_t>(rr - l),
                       static_cast<std::int32_t>(b - t)};
    // Set only once the clip rectangle is known to be non-empty, so the caller must test ok before
    // using the other fields.
    g.ok = true;
    return g;
}

// Picks the nearest source pixel and copies its four bytes unchanged, so no blended colours arise.
// Both pitches are in bytes.
void match_scale_glyph(const unsigned char* src, u32 sw, u32 sh, u32 spitch, unsigned char* dst, u32 dw, u32 dh,
                       u32 dpitch) {
    if (!src || !dst || !sw || !sh || !dw || !dh) return;
    for (u32 y = 0; y < dh; ++y) {
        const u32 sy = static_cast<u32>((std::uint64_t(2 * y + 1) * sh) / (2ull * dh));
        const unsigned char* srow = src + static_cast<std::size_t>(sy) * spitch;
        unsigned char* drow = dst + static_cast<std::size_t>(y) * dpitch;
        for (u32 x = 0; x < dw; ++x) {
            // Takes the source pixel under the centre of the target pixel. From 8 to 10 wide the
            // columns read are 0, 1, 2, 2, 3, 4, 5, 6, 6, 7; the index stays below sw because 2 *
            // x + 1 is less than 2 * dw.
            const u32 sx = static_cast<u32>((std::uint64_t(2 * x + 1) * sw) / (2ull * dw));
            std::memcpy(drow + 4 * x, srow + 4 * sx, 4);
        }
    }
}
