// The match ticker without Windows: the module check over a small PE file, the call sites,
// the capture of the ticker's lines (bounds, code page, trailing spaces), the scale, the
// panel's placement for the native widths, its accents, line layout and scaling.
#include "shim/pipeline/match_panel_core.h"

#include "shim/diag/crc32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using u32 = std::uint32_t;

TEST(MatchLayout, BuildDataParses) {
    const MatchLayout& l = match_layout();
    ASSERT_TRUE(l.valid);
    EXPECT_EQ(l.size, 802816u);
    EXPECT_EQ(l.code, (std::vector<u32>{0x93BBC, 0x93C33, 0x94108}));
    EXPECT_EQ(l.calls.size(), 7u);
    EXPECT_EQ(l.lines.size(), 10u);
}

TEST(MatchClassify, CallSitesAndArguments) {
    const MatchLayout& l = match_layout();
    const u32 base = 0x23450000;
    struct Case {
        const char* name;
        const char* export_name;
        u32 ret;
        unsigned arg;  // 1-based argument that carries `value`
        u32 value;
        MatchEffect want;
    } cases[] = {
        {"ticker bitmap", "sgl_DrawBitmapRect", 0x93BC8, 8, 0x3E931, MatchEffect::panel},
        {"ticker bitmap, other argument", "sgl_DrawBitmapRect", 0x93BC8, 8, 0x3E932, MatchEffect::none},
        {"ticker bitmap, other site", "sgl_DrawBitmapRect", 0x93BC9, 8, 0x3E931, MatchEffect::none},
        {"the site under another export", "sgl_DrawText", 0x93BC8, 8, 0x3E931, MatchEffect::none},
        {"stretched 3", "sgl_StretchBitmapRect", 0x94114, 10, 0x40708, MatchEffect::display_3},
        {"stretched 2", "sgl_StretchBitmapRect", 0x94114, 10, 0x40627, MatchEffect::display_2},
        {"ticker text, first", "sgl_DrawText", 0x93C3F, 4, 0x3E600, MatchEffect::ticker},
        {"ticker text, last", "sgl_DrawText", 0x93C3F, 4, 0x3E90F, MatchEffect::ticker},
        {"past the ticker range", "sgl_DrawText", 0x93C3F, 4, 0x3E910, MatchEffect::none},
        {"below the ticker range", "sgl_DrawText", 0x93C3F, 4, 0x3E5FF, MatchEffect::none},
        {"team label", "sgl_DrawText", 0x93C3F, 4, 0x406AC, MatchEffect::label_4},
        {"name label", "sgl_DrawText", 0x93C3F, 4, 0x4AC5A, MatchEffect::label_6},
        {"score label", "sgl_DrawText", 0x93C3F, 4, 0x40783, MatchEffect::label_5},
    };
    for (const Case& c : cases) {
        u32 args[10] = {};
        args[c.arg - 1] = base + c.value;
        const MatchCall call = match_classify(l, c.export_name, c.ret, args, 10, base);
        EXPECT_EQ(call.effect, c.want) << c.name;
    }
    // A call with fewer arguments than the site's is not that site.
    u32 four[4] = {0, 0, 0, base + 0x3E786};
    EXPECT_EQ(match_classify(l, "sgl_DrawBitmapRect", 0x93BC8, four, 4, base).effect, MatchEffect::none);
    EXPECT_EQ(match_ticker_line(l, 0x3E786), TickerLine::start);
    EXPECT_EQ(match_ticker_line(l, 0x3E7B8), TickerLine::score);
    EXPECT_EQ(match_ticker_line(l, 0x3E8C7), TickerLine::line3);
    EXPECT_EQ(match_ticker_line(l, 0x3E75F), TickerLine::clear);
    EXPECT_EQ(match_ticker_line(l, 0x3E700), TickerLine::unknown);
}

// A PE file of one section whose raw data starts at 0x400 and is mapped at RVA 0x1000, with
// a code sequence at RVA 0x1010 (file offset 0x410).
struct FakeModule {
    std::vector<std::uint8_t> file = std::vector<std::uint8_t>(0x2000, 0x5A);
    std::vector<std::uint8_t> loaded;  // the image as mapped, from RVA 0
    MatchLayout layout;
    bool readable = true;

    FakeModule() {
        auto put32 = [&](std::size_t at, u32 v) { std::memcpy(&file[at], &v, 4); };
        file[0] = 'M';
        file[1] = 'Z';
        put32(0x3C, 0x80);
        std::memcpy(&file[0x80], "PE\0\0", 4);
        file[0x86] = 1;     // one section
        file[0x87] = 0;
        file[0x94] = 0xE0;  // optional header size
        file[0x95] = 0;
        const std::size_t s = 0x80 + 24 + 0xE0;
        put32(s + 12, 0x1000);  // virtual address
        put32(s + 16, 0x1C00);  // raw size
        put32(s + 20, 0x400);   // raw offset
        const std::uint8_t code[12] = {0x36, 0x83, 0xEE, 0x04, 0xE2, 0xF9, 0xFF, 0x15, 0x00, 0x20, 0x00, 0x10};
        std::memcpy(&file[0x410], code, 12);
        layout.valid = true;
        layout.relocated_from = 0x10000000;
        layout.code = {0x1010};
        seal();
    }
    void seal() {
        layout.size = static_cast<u32>(file.size());
        layout.crc32 = crc32_zip(file.data(), file.size());
    }
    // Maps the file at `base`: the section copied, the sequence's address relocated.
    void map(u32 base) {
        loaded.assign(0x3000, 0);
        std::memcpy(&loaded[0x1000], &file[0x400], 0x1C00);
        u32 v;
        std::memcpy(&v, &loaded[0x1018], 4);
        v += base - 0x10000000;
        std::memcpy(&loaded[0x1018], &v, 4);
    }
    static bool read(void* context, u32 offset, std::uint8_t* out, std::size_t size) {
        auto* m = static_cast<FakeModule*>(context);
        if (!m->readable || offset + size > m->loaded.size()) return false;
        std::memcpy(out, &m->loaded[offset], size);
        return true;
    }
    MatchRefusal check(u32 base) { return match_check_module(layout, file.data(), file.size(), base, read, this); }
};

TEST(MatchModule, AcceptedAtAnyBaseWithItsRelocation) {
    for (u32 base : {0x10000000u, 0x03A20000u}) {
        FakeModule m;
        m.map(base);
        EXPECT_EQ(m.check(base), MatchRefusal::none) << std::hex << base;
    }
}

TEST(MatchModule, RefusedForEveryMismatch) {
    const u32 base = 0x03A20000;
    {
        FakeModule m;  // one byte longer: the size
        m.map(base);
        m.file.push_back(0);
        EXPECT_EQ(m.check(base), MatchRefusal::size);
    }
    {
        FakeModule m;  // one changed byte anywhere: the checksum
        m.map(base);
        m.file[0x1800] ^= 1;
        EXPECT_EQ(m.check(base), MatchRefusal::checksum);
    }
    {
        FakeModule m;  // the loaded code changed in its first 8 bytes
        m.map(base);
        m.loaded[0x1013] ^= 0x10;
        EXPECT_EQ(m.check(base), MatchRefusal::code);
    }
    {
        FakeModule m;  // the address not relocated as the base says
        m.map(0x10000000);
        EXPECT_EQ(m.check(base), MatchRefusal::code);
    }
    {
        FakeModule m;
        m.map(base);
        m.readable = false;
        EXPECT_EQ(m.check(base), MatchRefusal::code_unreadable);
    }
    {
        FakeModule m;  // a sequence outside every section of the file
        m.layout.code = {0x2F00};
        m.map(base);
        EXPECT_EQ(m.check(base), MatchRefusal::code);
    }
    {
        FakeModule m;  // not a PE file at all, with the recorded size and checksum
        m.file[0] = 'X';
        m.seal();
        m.map(base);
        EXPECT_EQ(m.check(base), MatchRefusal::code);
    }
    FakeModule none;
    none.layout.valid = false;
    none.map(base);
    EXPECT_EQ(none.check(base), MatchRefusal::no_layout);
}

std::u16string line(const TickerText& tv, unsigned i) { return std::u16string(tv.line[i], ticker_length(tv.line[i])); }

TEST(TickerCapture, LinesOfAnEventAndOfTheScore) {
    TickerText tv;
    const u32 s0 = tv.serial;
    ticker_capture(tv, TickerLine::line1, "before any start", 17);  // not collecting yet
    EXPECT_EQ(line(tv, 1), u"");
    ticker_capture(tv, TickerLine::start, "Tor f\xFCr Bayern   ", 19);
    EXPECT_TRUE(tv.capturing);
    EXPECT_EQ(line(tv, 0), u"Tor für Bayern");
    ticker_capture(tv, TickerLine::line2, "M\xFCller (23.) \x80", 15);
    EXPECT_EQ(line(tv, 2), u"Müller (23.) €");
    EXPECT_EQ(tv.max, 2u);
    EXPECT_FALSE(tv.flag);
    ticker_capture(tv, TickerLine::line1, "   ", 4);  // empty after trimming: nothing stored
    EXPECT_EQ(line(tv, 1), u"");
    EXPECT_EQ(tv.serial, s0 + 3);

    ticker_capture(tv, TickerLine::start, "Halbzeit", 9);  // a new ticker starts afresh
    EXPECT_EQ(line(tv, 2), u"");
    EXPECT_EQ(tv.max, 0u);
    ticker_capture(tv, TickerLine::score, "Bayern", 7);
    ticker_capture(tv, TickerLine::line2, "2:1", 4);
    ticker_capture(tv, TickerLine::line3, "Dortmund", 9);
    EXPECT_TRUE(tv.flag);
    EXPECT_EQ(tv.max, 3u);
    EXPECT_EQ(line(tv, 1), u"Bayern");

    const u32 before = tv.serial;
    ticker_capture(tv, TickerLine::clear, "ignored", 8);
    EXPECT_EQ(tv.serial, before + 1);
    EXPECT_EQ(line(tv, 0), u"");
    EXPECT_FALSE(tv.flag);
    ticker_capture(tv, TickerLine::unknown, "x", 2);
    EXPECT_EQ(tv.serial, before + 1);
}

TEST(TickerCapture, TextsAreBoundedBy192Bytes) {
    std::string longest(191, 'a');  // 191 characters and the terminator fill the slot
    TickerText tv;
    ticker_capture(tv, TickerLine::start, longest.c_str(), longest.size() + 1);
    EXPECT_TRUE(tv.capturing);
    EXPECT_EQ(ticker_length(tv.line[0]), 191u);
    EXPECT_EQ(tv.line[0][191], u'\0');

    // 192 characters with no terminator in reach: the capture ends, nothing of it is kept.
    std::vector<char> unterminated(192, 'b');
    ticker_capture(tv, TickerLine::line1, unterminated.data(), unterminated.size());
    EXPECT_FALSE(tv.capturing);
    EXPECT_EQ(line(tv, 1), u"");
    // Nor when more bytes are offered than the slot: only 192 are looked at.
    std::string terminated_late(200, 'c');
    TickerText other;
    ticker_capture(other, TickerLine::start, terminated_late.c_str(), terminated_late.size() + 1);
    EXPECT_FALSE(other.capturing);
    EXPECT_EQ(line(other, 0), u"");

    // An empty line 0 ends the capture as well.
    TickerText empty;
    ticker_capture(empty, TickerLine::start, "  ", 3);
    EXPECT_FALSE(empty.capturing);
}

TEST(MatchScale, PercentForNativeWidths) {
    const struct {
        u32 m, w;
    } cases[] = {{640, 120}, {800, 120}, {815, 120}, {816, 120}, {1024, 150}, {1280, 188}, {1366, 200}, {2048, 200}, {4096, 200}};
    for (const auto& c : cases) EXPECT_EQ(match_scale_percent(c.m), c.w) << c.m;
}

TEST(MatchPanel, PlacementForNativeScreens) {
    const struct {
        u32 m, v;
        std::int32_t t0;
        MatchPanel want;
    } cases[] = {
        {640, 480, 352, {12, 326, 616, 154}},
        {800, 600, 472, {92, 446, 616, 154}},
        {1024, 768, 640, {128, 576, 768, 192}},
        {2048, 1536, 1408, {512, 1280, 1024, 256}},
        {640, 480, 416, {12, 403, 616, 154}},  // half under the bottom: the panel too
        {640, 480, 480, {12, 480, 616, 154}},
    };
    for (const auto& c : cases) {
        const MatchPanel p = match_place_panel(c.m, c.v, static_cast<std::int32_t>(c.m / 2) - 256, c.t0, 512, 128);
        EXPECT_EQ(p.x, c.want.x) << c.m << "x" << c.v << " t0=" << c.t0;
        EXPECT_EQ(p.y, c.want.y) << c.m << "x" << c.v << " t0=" << c.t0;
        EXPECT_EQ(p.width, c.want.width) << c.m;
        EXPECT_EQ(p.height, c.want.height) << c.m;
    }
    // The height is floor(W * 1.28 + 0.48) for every W the scale gives.
    for (u32 m = 640; m <= 4096; m += 8) {
        const u32 w = match_scale_percent(m);
        const MatchPanel p = match_place_panel(m, 3072, static_cast<std::int32_t>(m / 2) - 256, 3000, 512, 128);
        EXPECT_EQ(p.height, static_cast<std::int32_t>(std::floor(w * 1.28 + 0.48))) << m;
    }
    // Not the ticker: another size, another column, above its band, screens out of range.
    EXPECT_EQ(match_place_panel(640, 480, 64, 352, 512, 127).width, 0);
    EXPECT_EQ(match_place_panel(640, 480, 65, 352, 512, 128).width, 0);
    EXPECT_EQ(match_place_panel(640, 480, 64, 351, 512, 128).width, 0);
    EXPECT_EQ(match_place_panel(640, 480, 64, 481, 512, 128).width, 0);
    EXPECT_EQ(match_place_panel(639, 480, 63, 352, 512, 128).width, 0);
    EXPECT_EQ(match_place_panel(640, 3073, 64, 3000, 512, 128).width, 0);
}

TEST(MatchPanel, FitsOnlyAtTheBottomOfAPicture) {
    const MatchPanel p{12, 326, 616, 154};
    EXPECT_TRUE(match_panel_fits(p, 640, 480));
    EXPECT_FALSE(match_panel_fits(MatchPanel{12, 325, 616, 154}, 640, 480));  // ends above the bottom row
    EXPECT_TRUE(match_panel_fits(MatchPanel{12, 479, 616, 154}, 640, 480));
    EXPECT_FALSE(match_panel_fits(MatchPanel{12, 480, 616, 154}, 640, 480));
    EXPECT_FALSE(match_panel_fits(MatchPanel{25, 326, 616, 154}, 640, 480));  // past the right edge
    EXPECT_FALSE(match_panel_fits(MatchPanel{-1, 326, 616, 154}, 640, 480));
    EXPECT_FALSE(match_panel_fits(MatchPanel{0, 350, 508, 127}, 640, 480));   // too narrow
    EXPECT_FALSE(match_panel_fits(MatchPanel{0, 350, 618, 154}, 640, 480));   // not a multiple of 4
    EXPECT_FALSE(match_panel_fits(p, 639, 480));

    // Composed: the rows that reach the picture, nothing past its bottom.
    const MatchPanel low{12, 400, 616, 154};
    std::vector<u32> panel(616 * 154, 0xFF112233u), picture(640 * 480, 0xFF000000u);
    tv_compose(panel.data(), low, picture.data(), 640, 480);
    EXPECT_EQ(picture[400 * 640 + 12], 0xFF112233u);
    EXPECT_EQ(picture[479 * 640 + 627], 0xFF112233u);
    EXPECT_EQ(picture[479 * 640 + 628], 0xFF000000u);
    EXPECT_EQ(picture[399 * 640 + 12], 0xFF000000u);
}

TEST(TickerAccent, ByLineZero) {
    const struct {
        const char16_t* text;
        std::uint8_t r, g, b;
        TickerSymbol symbol;
    } cases[] = {
        {u"Rote Karte für Kahn", 255, 64, 78, TickerSymbol::red_card},
        {u"Gelb-rote Karte", 255, 64, 78, TickerSymbol::red_card},
        {u"Gelbe Karte für Effenberg", 255, 203, 32, TickerSymbol::yellow_card},
        {u"Karte rot", 255, 203, 32, TickerSymbol::yellow_card},  // "ot" only after it
        {u"Tor für Bayern", 66, 242, 178, TickerSymbol::ball},
        {u"Eigentor von Kohler", 66, 242, 178, TickerSymbol::ball},
        {u"Torchance", 62, 202, 255, TickerSymbol::flag},
        {u"Ecke für Dortmund", 62, 202, 255, TickerSymbol::flag},
        {u"", 62, 202, 255, TickerSymbol::flag},
    };
    for (const auto& c : cases) {
        const TickerAccent a = ticker_accent(c.text);
        EXPECT_EQ(a.r, c.r);
        EXPECT_EQ(a.g, c.g);
        EXPECT_EQ(a.b, c.b);
        EXPECT_EQ(a.symbol, c.symbol);
    }
}

TEST(TickerRows, LineZeroMovesUpForFurtherLines) {
    auto with = [](std::initializer_list<unsigned> filled, unsigned max) {
        TickerText tv;
        tv.line[0][0] = u'A';
        for (unsigned i : filled) tv.line[i][0] = u'x';
        tv.max = max;
        return ticker_rows(tv);
    };
    TickerRows r = with({}, 0);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.row[0].y, 126);
    EXPECT_FALSE(r.separator);
    r = with({1}, 1);
    EXPECT_EQ(r.row[0].y, 94);
    ASSERT_EQ(r.count, 2u);
    EXPECT_EQ(r.row[1].y, 94 + 86);
    EXPECT_EQ(r.row[1].height, 58);
    EXPECT_EQ(r.row[1].size, 41);
    r = with({1, 3}, 3);  // an empty line in between is left out, not left blank
    EXPECT_EQ(r.row[0].y, 79);
    ASSERT_EQ(r.count, 3u);
    EXPECT_EQ(r.row[2].line, 3u);
    EXPECT_EQ(r.row[2].y, 79 + 86 + 58);
    r = with({1, 2, 3}, 3);
    EXPECT_EQ(r.row[0].y, 66);
    ASSERT_EQ(r.count, 4u);
    EXPECT_EQ(r.row[3].y, 66 + 86 + 2 * 46);
    EXPECT_EQ(r.row[3].size, 35);
    EXPECT_EQ(r.row[3].x, 262);
    EXPECT_EQ(r.row[3].width, 975);
}

TEST(TvPanel, BackgroundIsADarkGradientWithStripes) {
    // Darker towards the bottom, blue above green above red, stripes change it only faintly.
    EXPECT_GT(tv_background(40, 0) & 0xFF, tv_background(40, 319) & 0xFF);
    for (u32 j : {0u, 160u, 319u}) {
        const u32 p = tv_background(50, j);
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_GT(p & 0xFF, (p >> 8) & 0xFF);
        EXPECT_GT((p >> 8) & 0xFF, (p >> 16) & 0xFF);
        EXPECT_LT(p & 0xFF, 0x60u);
    }
    EXPECT_NE(tv_background(0, 0), tv_background(40, 0));
    EXPECT_EQ(tv_background(0, 0), tv_background(96, 0));
}

TEST(TvPanel, ScalingAveragesFourSamples) {
    // A 1 x 1 checkerboard: at t = 640 each target pixel averages one 2 x 2 block.
    std::vector<u32> src(tv_width * tv_height);
    for (u32 y = 0; y < tv_height; ++y)
        for (u32 x = 0; x < tv_width; ++x) src[y * tv_width + x] = ((x + y) & 1) ? 0x00FFFFFFu : 0x00000001u;
    std::vector<u32> out(640 * 160);
    tv_scale(src.data(), 640, out.data());
    for (u32 v : {out[0], out[639], out[159 * 640 + 320]}) EXPECT_EQ(v, 0xFF7F7F80u);  // blue (1+255+1+255)/4, green and red 510/4 rounded down

    // At t = 616 the samples are at (1280 k + 320) / 616 and (1280 k + 960) / 616.
    for (u32 y = 0; y < tv_height; ++y)
        for (u32 x = 0; x < tv_width; ++x) src[y * tv_width + x] = (x & 0xFF) | (y & 0xFF) << 8;
    std::vector<u32> narrow(616 * 154);
    tv_scale(src.data(), 616, narrow.data());
    for (u32 k : {0u, 1u, 300u, 615u})
        for (u32 r : {0u, 77u, 153u}) {
            const u32 x0 = (1280 * k + 320) / 616, x1 = (1280 * k + 960) / 616;
            const u32 y0 = (1280 * r + 320) / 616, y1 = (1280 * r + 960) / 616;
            const u32 b = ((x0 & 0xFF) * 2 + (x1 & 0xFF) * 2) / 4, g = ((y0 & 0xFF) * 2 + (y1 & 0xFF) * 2) / 4;
            EXPECT_EQ(narrow[r * 616 + k], 0xFF000000u | g << 8 | b) << k << "," << r;
        }
}


// ---- the labels --------------------------------------------------------------------------

TEST(MatchLabels, ScaledByThePercentageOfTheNativeWidth) {
    // Line height floor((14 W + 50) / 100) for the native widths 800, 1024 and 2048; sizes and
    // offsets round to nearest, negative offsets alike.
    const struct {
        u32 m, w;
        std::int32_t line, eight, minus_seven;
    } cases[] = {{800, 120, 17, 10, -8}, {1024, 150, 21, 12, -11}, {2048, 200, 28, 16, -14}};
    for (const auto& c : cases) {
        const u32 w = match_scale_percent(c.m);
        EXPECT_EQ(w, c.w) << c.m;
        EXPECT_EQ(match_label_height(w), c.line) << c.m;
        EXPECT_EQ(match_scaled(8, w), c.eight) << c.m;
        EXPECT_EQ(match_scaled(-7, w), c.minus_seven) << c.m;
    }
    // Team labels keep their outer edge, name labels their centre; all their line's middle.
    EXPECT_EQ(match_label_rect(4, 8, 8, 48, 150), (LabelRect{8, 5, 72, 21}));
    EXPECT_EQ(match_label_rect(5, 568, 8, 64, 150), (LabelRect{536, 5, 96, 21}));
    EXPECT_EQ(match_label_rect(6, 300, 100, 40, 150), (LabelRect{290, 97, 60, 21}));
    EXPECT_EQ(match_shadow_color(0xFFFFFFFFu), 0x7F121A20u);
    EXPECT_EQ(match_shadow_color(0x80E0E0E0u), 0x40121A20u);
    EXPECT_EQ(match_shadow_color(0x00FFFFFFu), 0x00121A20u);
}

TEST(MatchLabels, SeparationTriesUpAndDownFivePositions) {
    // A 640 x 480 screen with the TV panel at (12, 326) 616 x 154; corners 80 x 40. Name
    // labels 60 x 17 (W 120): a step is 19.
    const LabelScreen s{640, 480, LabelRect{12, 326, 616, 154}};
    const LabelRect want{290, 200, 60, 17};
    const LabelRect at = want;
    const auto moved = [&](std::int32_t y) { return LabelRect{want.x, y, want.width, want.height}; };
    const struct {
        const char* what;
        LabelRect want;
        std::vector<LabelRect> placed;
        bool ok;
        std::int32_t y;
    } cases[] = {
        {"free", at, {}, true, 200},
        {"one above it: up first", at, {moved(200)}, true, 181},
        {"up taken too: down", at, {moved(200), moved(181)}, true, 219},
        {"then two steps up", at, {moved(200), moved(181), moved(219)}, true, 162},
        {"then two steps down", at, {moved(200), moved(181), moved(219), moved(162)}, true, 238},
        {"five positions exhausted", at, {moved(200), moved(181), moved(219), moved(162), moved(238)}, false, 0},
        {"a neighbour that only touches is no overlap", at, {LabelRect{350, 200, 20, 17}}, true, 200},
        {"top edge: up leaves the screen", LabelRect{290, 5, 60, 17}, {LabelRect{290, 5, 60, 17}}, true, 24},
        {"bottom edge: leaves the screen below", LabelRect{290, 470, 60, 17}, {}, false, 0},
        {"over the ticker: moved up out of it", LabelRect{290, 320, 60, 17}, {}, true, 301},
        {"deep in the ticker: no place", LabelRect{290, 400, 60, 17}, {}, false, 0},
        {"in a top corner: moved down", LabelRect{30, 20, 60, 17}, {}, true, 58},
        {"off the left edge: no position helps", LabelRect{-5, 200, 60, 17}, {}, false, 0},
        {"off the right edge", LabelRect{600, 200, 60, 17}, {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t y = -1;
        EXPECT_EQ(hud_separate(c.want, s, c.placed.data(), static_cast<unsigned>(c.placed.size()), &y), c.ok);
        if (c.ok) {
            EXPECT_EQ(y, c.y);
        }
    }
    // Without a placed panel the bottom band is free.
    std::int32_t y = -1;
    EXPECT_TRUE(hud_separate(LabelRect{290, 400, 60, 17}, LabelScreen{640, 480, {}}, nullptr, 0, &y));
    EXPECT_EQ(y, 400);
}

// The glyphs of one label as the module draws them: 8 x 14 cells from the label's position on.
LabelGlyph glyph_of(MatchNames& names, const LabelCall& call, const LabelScreen& s, int i) {
    return match_label_glyph(names, call, s, call.x + 8 * i, call.y, 8, 14);
}

TEST(MatchLabels, GlyphsFollowTheirLabelsPlace) {
    const LabelScreen s{640, 480, LabelRect{12, 326, 616, 154}};
    MatchNames names;
    // A name label of five glyphs at (300, 200): 40 wide, 48 when scaled (W 120), centred.
    const LabelCall first{6, 300, 200, 40};
    const LabelGlyph g0 = glyph_of(names, first, s, 0);
    ASSERT_TRUE(g0.ok);
    EXPECT_EQ(names.count, 1u);
    EXPECT_EQ(names.rect[0], (LabelRect{296, 199, 48, 17}));
    EXPECT_EQ(g0.x, 296);
    EXPECT_EQ(g0.y, 199);
    EXPECT_EQ(g0.width, 10);
    EXPECT_EQ(g0.height, 17);
    EXPECT_TRUE(g0.shadow);
    EXPECT_EQ(g0.clip, (LabelRect{296, 199, 49, 18}));  // the shadow's pixel right and down included
    // Neighbouring cells meet as they did: edges 0, 10, 19, 29, 38, 48 from the label's left.
    std::int32_t right = 296;
    for (int i = 0; i < 5; ++i) {
        const LabelGlyph g = glyph_of(names, first, s, i);
        EXPECT_EQ(g.x, right) << i;
        EXPECT_EQ(g.width, i % 2 ? 9 : 10) << i;
        EXPECT_EQ(g.y, 199);
        right = g.x + g.width;
    }
    EXPECT_EQ(right, 296 + 48);
    EXPECT_EQ(names.count, 1u);  // placed once per label

    // The same label again (another player at the same spot): moved up by a line and 2.
    names.placed = false;
    const LabelGlyph h0 = glyph_of(names, first, s, 0);
    EXPECT_EQ(h0.y, 199 - 19);
    EXPECT_EQ(names.count, 2u);

    // A team label: no separation, not recorded, no shadow, its left edge kept.
    names.placed = false;
    const LabelGlyph t = glyph_of(names, LabelCall{4, 8, 8, 48}, s, 1);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.x, 8 + 10);
    EXPECT_EQ(t.y, 7);
    EXPECT_FALSE(t.shadow);
    EXPECT_EQ(t.clip, (LabelRect{8, 7, 58, 17}));
    EXPECT_EQ(names.count, 2u);

    // A label wholly off the screen is left to the game.
    names.placed = false;
    EXPECT_FALSE(glyph_of(names, LabelCall{4, 700, 8, 48}, s, 0).ok);
    names.placed = false;
    EXPECT_FALSE(match_label_glyph(names, LabelCall{3, 8, 8, 48}, s, 8, 8, 8, 14).ok);
}

TEST(MatchLabels, TwentyTwoPlacedLabelsAreTheMost) {
    // 24 name labels in a grid, none overlapping: 22 recorded, the rest separated against
    // them but not remembered. One that fits nowhere keeps its wanted place.
    const LabelScreen s{1024, 768, {}};
    MatchNames names;
    for (int i = 0; i < 24; ++i) {
        names.placed = false;
        const LabelCall c{6, 120 + (i % 6) * 120, 100 + (i / 6) * 60, 40};
        ASSERT_TRUE(glyph_of(names, c, s, 0).ok) << i;
        EXPECT_TRUE(names.separated) << i;
        EXPECT_EQ(names.label.y, match_label_rect(6, c.x, c.y, c.width, 150).y) << i;
    }
    EXPECT_EQ(names.count, label_capacity);
    // A label over the first one: the recorded ones still push it away.
    names.placed = false;
    const LabelGlyph g = glyph_of(names, LabelCall{6, 120, 100, 40}, s, 0);
    EXPECT_TRUE(names.separated);
    EXPECT_EQ(g.y, 97 - 23);
    EXPECT_EQ(names.count, label_capacity);

    // Five labels stacked at one spot take the five positions; the sixth finds none and stays.
    MatchNames stack;
    const LabelCall c{6, 500, 300, 40};
    std::vector<std::int32_t> ys;
    for (int i = 0; i < 6; ++i) {
        stack.placed = false;
        ys.push_back(glyph_of(stack, c, s, 0).y);
    }
    EXPECT_EQ(ys, (std::vector<std::int32_t>{297, 274, 320, 251, 343, 297}));
    EXPECT_FALSE(stack.separated);
    EXPECT_EQ(stack.count, 5u);
}

TEST(MatchLabels, GlyphPixelsScaleByNearestNeighbour) {
    // A 2 x 2 glyph to 3 x 3: rows and columns 0, 1, 1 of the source ((2x + 1) 2 / 6).
    const u32 src[4] = {1, 2, 3, 4};
    u32 dst[9] = {};
    match_scale_glyph(reinterpret_cast<const unsigned char*>(src), 2, 2, 8, reinterpret_cast<unsigned char*>(dst), 3, 3, 12);
    EXPECT_EQ(std::vector<u32>(dst, dst + 9), (std::vector<u32>{1, 2, 2, 3, 4, 4, 3, 4, 4}));
}

}  // namespace
