/*
 * Checks the drawing of the line-up, from its parts up to the whole picture. lu_pitch generates
 * the pitch, lu_draw_pitch doubles its rows into the picture, and lu_compose puts frame, pitch,
 * figures, cards and texts together. Expected colours are worked out from lu_pitch_grass and
 * line_of or are uniform colours that scaling leaves as they are, so no stored picture is needed.
 * Figures stay in a cache the caller owns, and texts go to a callback that may be null.
 */
#include "shim/lineup/lineup_draw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> make_pitch() {
    std::vector<std::uint32_t> pitch(lu_pitch_rows * lu_pitch_columns);
    lu_pitch(pitch.data());
    return pitch;
}

// Averages grass and line colour in all three channels at once. Clearing each channel's lowest bit
// keeps the halving from pushing a bit into the channel below: 0x1F4959 becomes 0x1E4858, the sum
// is 0xB11D1A and half of it 0x588E8D.
std::uint32_t line_of(std::uint32_t grass) { return ((grass & 0xFEFEFE) + 0x92D4C2) / 2; }

TEST(LineupPitch, GrassStripesAndLines) {
    EXPECT_EQ(lu_pitch_grass(37), 0x1F4959u);
    EXPECT_EQ(lu_pitch_grass(72), 0x1D5661u) << "the second mowing stripe";
    const auto pitch = make_pitch();
    // The buffer starts at i = 37 and j = -407, so j = 0 is index 407 of its row.
    auto at = [&](int i, int j) { return pitch[(i - 37) * lu_pitch_columns + j + 407]; };
    struct Case {
        int i, j;
        bool line;
        const char* what;
    };
    const Case cases[] = {
        {37, 0, true, "halfway line"},       {39, 300, true, "halfway line"},  {40, 300, false, "below it"},
        {165, 0, true, "centre circle"},     {100, 0, false, "inside it"},     {200, 390, true, "touch line"},
        {200, -392, true, "touch line"},     {200, 400, false, "beyond it"},   {412, 0, true, "goal line"},
        {420, 0, false, "behind it"},        {300, 218, true, "penalty box"},  {275, 0, true, "penalty box"},
        {300, 0, false, "inside the box"},   {352, 0, true, "goal box"},       {360, 128, true, "goal box"},
        {343 - 102, 0, true, "penalty arc"}, {300, 200, false, "grass"},
    };
    for (const Case& c : cases) {
        const std::uint32_t grass = lu_pitch_grass(c.i);
        EXPECT_EQ(at(c.i, c.j), c.line ? line_of(grass) : grass) << c.what << " at i " << c.i << ", j " << c.j;
    }
}

// Each generated row covers two HD rows from HD y = 37: 776 rows, of which 45 lie below the
// picture. The picture is sized exactly, so a write past its end is caught.
TEST(LineupPitch, DoubledRowsStopAtThePicturesLastRow) {
    const auto pitch = make_pitch();
    auto picture = std::make_unique<std::uint32_t[]>(lu_width * lu_height);
    std::fill(picture.get(), picture.get() + lu_width * lu_height, 0xABCDEFu);
    lu_draw_pitch(picture.get(), pitch.data());
    auto px = [&](int x, int y) { return picture[y * lu_width + x]; };
    EXPECT_EQ(px(11, 36), 0xABCDEFu) << "above the pitch";
    EXPECT_EQ(px(10, 37), 0xABCDEFu) << "left of it";
    EXPECT_EQ(px(825, 500), 0xABCDEFu) << "right of it";
    // HD rows 37 and 38 both show generated row 37. Row 767 lies 730 further down, which makes
    // generated row 365 from the top, and that row's second copy no longer fits.
    EXPECT_EQ(px(11 + 407, 37), line_of(lu_pitch_grass(37)));
    EXPECT_EQ(px(11 + 407, 38), line_of(lu_pitch_grass(37)));
    EXPECT_EQ(px(11 + 407, 767), lu_pitch_grass(37 + 365)) << "the last row shows generated row 365";
}

TEST(LineupWeights, CubicKernelNormalisedWithinEighteenTaps) {
    double w[18];
    int first = -1;
    // At scale 1 a centre on a source pixel's centre takes that pixel alone.
    unsigned n = lu_weights(10.5, 1.0, 67, first, w);
    for (unsigned k = 0; k < n; ++k) EXPECT_NEAR(w[k], first + static_cast<int>(k) == 10 ? 1.0 : 0.0, 1e-12);
    // 47.5 / 12 is about 3.96, the largest scale here and the hardest on the 18 places of w. The
    // centres 0.2 and 92.9 lie at the ends of the 93 pixels, where the taps have to stay inside
    // the source and still add up to 1.
    for (double scale : {47.5 / 31, 47.5 / 20, 47.5 / 12}) {
        for (double center : {0.2, 33.7, 92.9}) {
            n = lu_weights(center, scale, 93, first, w);
            ASSERT_GT(n, 0u);
            EXPECT_LE(n, 18u);
            EXPECT_GE(first, 0);
            EXPECT_LE(first + static_cast<int>(n), 93);
            double sum = 0;
            for (unsigned k = 0; k < n; ++k) sum += w[k];
            EXPECT_NEAR(sum, 1.0, 1e-9) << scale << " " << center;
        }
    }
    EXPECT_EQ(lu_weights(-20.0, 1.0, 67, first, w), 0u) << "far outside the source";
}

TEST(LineupTrim, PatternsOfTheSecondColour) {
    struct Case {
        unsigned pattern;
        double x, y;
        bool second;
    };
    const double limit = 16;
    // x is signed: pattern 4 colours -5 but not 5. Some cases sit right on a border, as in pattern
    // 8, where 8.9 is coloured and 9 no longer is.
    const Case cases[] = {
        {0, 16, 18, true},  {0, 0, 25, false}, {0, 20, 22, true},  {1, 0, 17, true},   {1, 20, 25, false},
        {2, 2, 25, true},   {2, 14, 25, true}, {2, 8, 25, false},  {3, 20, 21, true},  {3, 20, 25, false},
        {4, -5, 25, true},  {4, 5, 25, false}, {5, 18, 28, true},  {5, 12, 18, true},  {5, 12, 20, false},
        {6, 20, 22, true},  {7, 18, 20, true}, {7, 15, 20, false}, {8, 8.9, 28, true}, {8, 9, 28, false},
        {9, 0, 27, true},   {9, 7, 27, false}, {9, 0, 25, false},  {10, 15, 30, true}, {10, 12, 30, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lu_trim(c.pattern, c.x, c.y, limit), c.second) << c.pattern << " at " << c.x << ", " << c.y;
}

LuSlot starter(int x, int y, std::uint16_t position) {
    LuSlot s;
    s.used = true;
    s.x = x, s.y = y, s.width = 158, s.height = 38;
    s.position = position;
    s.number = 9;
    s.value = 123;
    std::u16string name = u"Spieler";
    std::copy(name.begin(), name.end(), s.name);
    return s;
}

TEST(LineupLayout, LargestRadiusWithoutOverlapAbove) {
    LuSlot slots[lu_slot_count];
    slots[0] = starter(100, 100, 1);
    slots[1] = starter(400, 100, 2);
    EXPECT_EQ(lu_layout_radius(slots), 31) << "side by side";
    slots[2] = starter(100, 180, 3);  // 80 below the first: card 38 high leaves 42 for the figure
    // A figure stands on its card and is two radii high, so 42 rows allow 21. At 50 apart only 12
    // rows are left, which would mean 6, and the lower limit of 12 applies. One radius serves the
    // whole line-up, so the tightest pair decides.
    EXPECT_EQ(lu_layout_radius(slots), 21);
    slots[2] = starter(100, 150, 3);
    EXPECT_EQ(lu_layout_radius(slots), 12) << "no room at all: the smallest";
    slots[2].text_card = true;
    EXPECT_EQ(lu_layout_radius(slots), 31) << "text cards get no figure";
}

struct Drawn {
    std::vector<std::u16string> texts;
    std::vector<LuText> items;
};
void collect(void* context, const LuText& t) {
    auto* d = static_cast<Drawn*>(context);
    // Copies the characters, so the search after composing does not depend on how long the text
    // handed over stays valid.
    d->texts.emplace_back(t.text, t.length);
    d->items.push_back(t);
}

TEST(LineupCompose, FiguresCardsBenchAndTexts) {
    const auto pitch = make_pitch();
    std::vector<std::uint32_t> frame(lu_width * lu_height, 0x123456), picture(lu_width * lu_height);
    std::vector<std::uint32_t> face(lu_portrait_width * lu_portrait_height, 0xC08060);
    LuSlot slots[lu_slot_count];
    slots[0] = starter(11, 37, 1);  // its figure reaches above the picture
    slots[5] = starter(500, 300, 5);
    slots[5].portrait = face.data();
    slots[5].shirt = 0xCC0000;
    slots[12].used = slots[12].text_card = true;
    slots[12].x = 848, slots[12].y = 150, slots[12].width = 158, slots[12].height = 38;
    std::u16string bench = u"Ersatz";
    std::copy(bench.begin(), bench.end(), slots[12].name);
    auto figures = std::make_unique<LuFigureCache>();
    Drawn drawn;
    lu_compose(frame.data(), picture.data(), slots, pitch.data(), *figures, collect, &drawn);
    auto px = [&](int x, int y) { return picture[y * lu_width + x]; };
    EXPECT_EQ(px(1000, 700), 0x123456u) << "the frame outside what is drawn";
    EXPECT_EQ(px(11 + 407, 37 + 2 * 63), lu_pitch_grass(100)) << "the pitch";
    EXPECT_EQ(px(500 + 79, 300 - 2), 0xCC0000u) << "the shirt at the figure's bottom";
    // The figure's top lies two radii of 31 above the card, and this pixel 12 rows below that. One
    // colour stays exact through scaling because the weights add up to 1.
    EXPECT_EQ(px(500 + 79, 300 - 62 + 12), 0xC08060u) << "the face of a uniform portrait";
    EXPECT_EQ(px(11 + 79, 37 - 2), 0xF0AF32u) << "the keeper's shirt";
    EXPECT_NE(px(900, 160), 0x123456u) << "the bench card";
    for (const char16_t* t : {u"Spieler", u"TO", u"RV", u"9", u"12.3", u"Ersatz"})
        EXPECT_NE(std::find(drawn.texts.begin(), drawn.texts.end(), std::u16string(t)), drawn.texts.end())
            << std::string(t, t + std::char_traits<char16_t>::length(t));
    // Cached: the same line-up again does not redraw the figure.
    figures->slot[5].pixels[31 * 62 + 31] = 0xFF00FF00;
    // The marker is pixel 31, 31 of the 62 x 62 figure, planted after the first call filled the
    // cache. It shows up in the picture only if the cached pixels are used again.
    lu_compose(frame.data(), picture.data(), slots, pitch.data(), *figures, nullptr, nullptr);
    EXPECT_EQ(px(500 + 79 - 31 + 31, 300 - 62 + 31), 0x00FF00u);
    slots[5].shirt = 0x0000CC;
    lu_compose(frame.data(), picture.data(), slots, pitch.data(), *figures, nullptr, nullptr);
    EXPECT_EQ(px(500 + 79, 300 - 2), 0x0000CCu) << "a changed shirt draws it anew";
}

}  // namespace
