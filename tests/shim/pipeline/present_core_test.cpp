// The present step's decisions: native scaling with aligned sample centres, the composed
// frame against a reference computed here, the return to the HD frame after 3D, the scene
// hold and its time limit, and when the present line is written.
#include "shim/pipeline/present_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Works for shifts 0, 8, 16 and 24, so alpha goes through the same arithmetic as the colours;
// opaque input stays 0xFF because both blend weights add up to 256.
std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Straightforward bilinear reference in floating point positions of 1/256 pixel, rounded
// as the scaler rounds: horizontally first, then vertically.
std::uint32_t reference_sample(const std::vector<std::uint32_t>& src, std::uint32_t w, std::uint32_t h,
                               std::uint32_t x, std::uint32_t y) {
    // Finds the two source indices a and b around the centre of output pixel i, for m source and n
    // output pixels, and returns the weight of b in 1/256. With m = 640, n = 1024, i = 1 the
    // position is 240 - 128 = 112, which gives indices 0 and 1 and weight 112.
    auto tap = [](std::uint32_t i, std::uint32_t m, std::uint32_t n, std::uint32_t& a, std::uint32_t& b) {
        const double pos = std::floor((2.0 * i + 1) * m * 128.0 / n) - 128.0;  // ((i + 0.5) m / n - 0.5) 256
        long long lo = static_cast<long long>(std::floor(pos / 256.0));
        // The weight is taken before lo is clamped. For i = 0 above, the position is -48, so lo is
        // -1 and the weight 208; clamping then puts both indices on 0 and the weight no longer
        // matters. Clamping first would give a negative weight.
        const auto f = static_cast<std::uint32_t>(pos - lo * 256.0);
        long long hi = lo + 1;
        const long long last = static_cast<long long>(m) - 1;
        // At the right edge hi runs past the picture: output 1023 of 1024 from 640 lies at
        // 639.1875, so hi = 640 is pulled back to 639 and the edge pixel is repeated.
        lo = lo < 0 ? 0 : (lo > last ? last : lo);
        hi = hi < 0 ? 0 : (hi > last ? last : hi);
        a = static_cast<std::uint32_t>(lo);
        b = static_cast<std::uint32_t>(hi);
        return f;
    };
    std::uint32_t x0, x1, y0, y1;
    // The output size is fixed at 1024 x 768; only the source size varies.
    const std::uint32_t fx = tap(x, w, 1024, x0, x1), fy = tap(y, h, 768, y0, y1);
    std::uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        auto row = [&](std::uint32_t yy) {
            // Adding 128 before the shift rounds to nearest. The largest sum, 255 * 256 + 128,
            // still shifts down to 255, so no channel spills into its neighbour.
            return (channel(src[yy * w + x0], s) * (256 - fx) + channel(src[yy * w + x1], s) * fx + 128) >> 8;
        };
        // Blends two row results that are already rounded to 8 bits. Rounding once at the end, or
        // going vertically first, could differ by one step, and the tests compare for exact
        // equality.
        const std::uint32_t v = (row(y0) * (256 - fy) + row(y1) * fy + 128) >> 8;
        out |= v << s;
    }
    return out;
}

// Each colour channel follows its own formula, so mixed-up channels or misplaced pixels show up in
// a comparison. Red weighs x and y differently, which also exposes swapped axes; the other two are
// symmetric in x and y.
std::vector<std::uint32_t> pattern(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            v[y * w + x] = 0xFF000000u | ((x * 7 + y * 3) & 0xFF) << 16 | ((x ^ y) & 0xFF) << 8 | ((x * y) & 0xFF);
    return v;
}

TEST(PresentCore, NormalizeAlignsSampleCentres) {
    // Column 0 of a 640-wide picture samples -0.1875 (clamped to 0): a left edge of 0 then
    // 255 keeps output pixel 0 at the edge value, pixel 1 (source 0.4375) blends.
    std::vector<std::uint32_t> src(640 * 480, 0xFF0000FFu);
    for (std::uint32_t y = 0; y < 480; ++y) src[y * 640] = 0xFF000000u;
    NativePicture pic{src.data(), 640 * 480, 640, 480};
    std::vector<std::uint32_t> dst(1024 * 768, 0);
    hd_render_normalize(pic, dst.data(), hd_frame_pitch);
    EXPECT_EQ(dst[0], 0xFF000000u);
    // Black has weight 144 and blue 112: (255 * 112 + 128) >> 8 = 112, so the expected pixel is
    // 0xFF000070.
    EXPECT_EQ(dst[1], 0xFF000000u | ((255u * 112 + 128) >> 8));  // 0.4375 = 112 / 256
    EXPECT_EQ(dst[1023], 0xFF0000FFu);

    // The whole picture against the reference, for the two native sizes of the renderer and
    // an odd one.
    for (auto size : {std::pair<std::uint32_t, std::uint32_t>{640, 480}, {800, 600}, {333, 17}}) {
        auto p = pattern(size.first, size.second);
        NativePicture n{p.data(), size.first * size.second, size.first, size.second};
        hd_render_normalize(n, dst.data(), hd_frame_pitch);
        unsigned wrong = 0;
        // Steps of 7 rows and 5 columns keep the floating point reference affordable: 110 x 205
        // samples for each size, spread over many different blend weights.
        for (std::uint32_t y = 0; y < 768; y += 7)
            for (std::uint32_t x = 0; x < 1024; x += 5)
                wrong += dst[y * 1024 + x] != reference_sample(p, size.first, size.second, x, y);
        EXPECT_EQ(wrong, 0u) << size.first << "x" << size.second;
    }
}

// A picture that already has the frame's size must arrive byte for byte, with the destination rows
// placed by the given pitch and not by the picture's width.
TEST(PresentCore, NormalizeCopiesAnHdPictureIntoAWiderPitch) {
    auto p = pattern(1024, 768);
    NativePicture n{p.data(), 1024 * 768, 1024, 768};
    const std::size_t pitch = hd_frame_pitch + 64;
    // The filler byte makes a write into the 64 spare bytes at the end of a row visible.
    std::vector<unsigned char> dst(pitch * 768, 0xEE);
    hd_render_normalize(n, reinterpret_cast<std::uint32_t*>(dst.data()), pitch);
    for (std::uint32_t y : {0u, 383u, 767u}) {
        EXPECT_EQ(0, std::memcmp(dst.data() + y * pitch, p.data() + y * 1024, hd_frame_pitch)) << y;
        EXPECT_EQ(dst[y * pitch + hd_frame_pitch], 0xEE);  // padding untouched
    }
    // A picture with no pixels and zero size must leave the destination as the copy above left it.
    NativePicture empty{};
    hd_render_normalize(empty, reinterpret_cast<std::uint32_t*>(dst.data()), pitch);  // no crash, no write
    EXPECT_EQ(dst[pitch], p[1024] & 0xFF);
}

TEST(PresentCore, ComposedFrameMatchesReference) {
    const auto work = pattern(1024, 768);
    std::vector<std::uint32_t> frame(1024 * 768, 0xFF102030u), next(1024 * 768, 0);
    // One rectangle in the interior, one touching the right and bottom edges of the frame, and one
    // of zero width, which must contribute nothing.
    const PresentRect rects[] = {{10, 20, 110, 70}, {1000, 700, 1024, 768}, {5, 5, 5, 9}};
    // The two flags after the native picture's flag say that the frame is valid and that no hold
    // is running; without both, these partial rectangles would be refused.
    ComposeInputs in{work.data(), frame.data(), nullptr, false, true, false};
    ASSERT_TRUE(compose_rects(in, rects, 3, next.data()));
    // Left and top are inside, right and bottom are not: with the first rectangle, x = 109 comes
    // from work and x = 110 from the old frame.
    auto inside = [&](std::uint32_t x, std::uint32_t y) {
        for (const auto& r : rects)
            if (static_cast<std::int32_t>(x) >= r.left && static_cast<std::int32_t>(x) < r.right &&
                static_cast<std::int32_t>(y) >= r.top && static_cast<std::int32_t>(y) < r.bottom)
                return true;
        return false;
    };
    unsigned wrong = 0;
    for (std::uint32_t y = 0; y < 768; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x)
            wrong += next[y * 1024 + x] != (inside(x, y) ? work[y * 1024 + x] : frame[y * 1024 + x]);
    EXPECT_EQ(wrong, 0u);

    // From a committed native picture: the outside is the native picture scaled.
    auto native = pattern(640, 480);
    NativePicture committed{native.data(), 640 * 480, 640, 480};
    // The old frame is still passed and still marked valid, so this also shows that a committed
    // native picture takes precedence over it for the pixels outside the rectangles.
    ComposeInputs from_native{work.data(), frame.data(), &committed, true, true, false};
    ASSERT_TRUE(compose_rects(from_native, rects, 1, next.data()));
    EXPECT_EQ(next[0], reference_sample(native, 640, 480, 0, 0));
    EXPECT_EQ(next[500 * 1024 + 700], reference_sample(native, 640, 480, 700, 500));
    // (50, 30) lies inside the first rectangle, 10 to 110 by 20 to 70, and so comes from work,
    // while the two points above lie outside it.
    EXPECT_EQ(next[30 * 1024 + 50], work[30 * 1024 + 50]);
}

TEST(PresentCore, RectanglesWithoutAValidFrameOrDuringAHoldNeedTheWholeScreen) {
    const auto work = pattern(1024, 768);
    std::vector<std::uint32_t> frame(1024 * 768, 0xFF000000u), next(1024 * 768, 0xAAAAAAAAu);
    const PresentRect part{0, 0, 512, 768}, whole{0, 0, 1024, 768};
    const PresentRect both[] = {part, whole};
    for (bool valid : {false, true})
        for (bool holding : {false, true}) {
            // Goes through all four combinations: the partial rectangle alone is accepted only for
            // a valid frame without a hold, while a list that contains the whole screen is
            // accepted in each of them.
            ComposeInputs in{work.data(), frame.data(), nullptr, false, valid, holding};
            EXPECT_EQ(compose_rects(in, &part, 1, next.data()), valid && !holding) << valid << holding;
            EXPECT_TRUE(compose_rects(in, both, 2, next.data()));
        }
    // Pixel 1023 of row 0 lies right of the partial rectangle, which ends at 512, so only the
    // whole-screen rectangle can have supplied it.
    EXPECT_EQ(next[1023], work[1023]);
}

TEST(PresentCore, FullFrameAndSourceChoice) {
    const PresentRect whole{0, 0, 1024, 768}, part{0, 0, 1024, 767};
    const PresentRect two[] = {whole, whole};
    EXPECT_TRUE(is_full_frame(nullptr, 0));
    EXPECT_TRUE(is_full_frame(&whole, 1));
    EXPECT_FALSE(is_full_frame(&part, 1));
    // Only an empty list or exactly one whole-screen rectangle counts as a full frame; two
    // identical ones do not.
    EXPECT_FALSE(is_full_frame(two, 2));
    // An empty rectangle is acceptable; a negative edge, a left edge beyond the right one, or a
    // right edge past 1024 is not.
    EXPECT_TRUE(rect_in_frame({0, 0, 0, 0}));
    EXPECT_FALSE(rect_in_frame({-1, 0, 5, 5}));
    EXPECT_FALSE(rect_in_frame({6, 0, 5, 5}));
    EXPECT_FALSE(rect_in_frame({0, 0, 1025, 5}));

    // The baseline for a partial update: plain drawing synced, the frame valid and the other
    // conditions left at their defaults. The cases below each start from a copy of it.
    SourceInputs partial;
    partial.plain_synced = partial.frame_valid = true;
    EXPECT_EQ(choose_source(partial), PresentSource::partial_hd);
    // Each condition of the partial update on its own sends the present to a full read.
    bool SourceInputs::*breakers[] = {&SourceInputs::holding, &SourceInputs::native_committed,
                                      &SourceInputs::full_frame, &SourceInputs::overlay_window,
                                      &SourceInputs::awaiting_scene};
    for (auto b : breakers) {
        SourceInputs s = partial;
        s.*b = true;
        EXPECT_EQ(choose_source(s), PresentSource::work_shadow);
    }
    // The flags accumulate from here on, which tests their order of precedence: drag outranks the
    // unsynced state, native outranks drag, and native together with a full frame selects the full
    // native picture.
    SourceInputs s = partial;
    s.plain_synced = false;
    EXPECT_EQ(choose_source(s), PresentSource::work_shadow);
    s.drag = true;
    EXPECT_EQ(choose_source(s), PresentSource::work_drag);
    s.native = true;
    EXPECT_EQ(choose_source(s), PresentSource::work_native);
    s.full_frame = true;
    EXPECT_EQ(choose_source(s), PresentSource::native_full);
}

// A new miss stores the current count of full covers as the boundary, and recovery lasts until
// that count exceeds it. The calls share one state, so their order matters.
TEST(PresentCore, RecoveryAfter3DEndsOnlyWhenCoverageIsFullAgain) {
    RecoveryState r;
    HdRenderStats st;
    st.full = 4;
    EXPECT_FALSE(update_recovery(r, st));
    st.missed = 1;  // a 3D scene drew past the mirror
    EXPECT_TRUE(update_recovery(r, st));
    EXPECT_EQ(r.recovery_after, 4u);
    EXPECT_TRUE(update_recovery(r, st));  // nothing covered yet
    st.missed = 2;
    st.full = 5;  // covered, but missed again in the same frame: the boundary moves
    EXPECT_TRUE(update_recovery(r, st));
    EXPECT_EQ(r.recovery_after, 5u);
    // Nothing new was missed, but full is 5 and the boundary is 5 as well; equality is not enough,
    // and only 6 ends the recovery.
    EXPECT_TRUE(update_recovery(r, st));
    st.full = 6;
    EXPECT_FALSE(update_recovery(r, st));
    // Unmirrored drawing since the last finish counts like a miss, and is cleared.
    r.unmirrored_since_finish = true;
    EXPECT_TRUE(update_recovery(r, st));
    EXPECT_FALSE(r.unmirrored_since_finish);
    EXPECT_EQ(r.recovery_after, 6u);
}

TEST(PresentCore, SceneContentNeedsEightLitSamples) {
    std::vector<std::uint32_t> pic(640 * 480, 0xFF070707u);  // below the black threshold
    EXPECT_FALSE(scene_has_content(pic.data(), 640, 480, 640 * 4));
    // Seven samples on the first grid row, x = 16 to 208 in steps of 32. Red at 8 is enough to
    // count as lit, and seven lit samples are one too few.
    for (int i = 0; i < 7; ++i) pic[16 * 640 + 16 + 32 * i] = 0xFF080000u;
    pic[17 * 640 + 16] = 0xFFFFFFFFu;  // off the sample grid
    EXPECT_FALSE(scene_has_content(pic.data(), 640, 480, 640 * 4));
    // The grid starts at 16 and steps by 32, so it ends at x = 16 + 19 * 32 = 624 and y = 16 + 14
    // * 32 = 464. This is the eighth lit sample, lit by blue alone.
    pic[464 * 640 + 624] = 0xFF000008u;  // the last sample
    EXPECT_TRUE(scene_has_content(pic.data(), 640, 480, 640 * 4));
    // A picture 16 pixels wide ends before the first sample column at x = 16. With nothing to
    // judge it must count as having content, not as black.
    EXPECT_TRUE(scene_has_content(pic.data(), 16, 480, 640 * 4));
}

TEST(PresentCore, SceneHoldEndsAfterEightSeconds) {
    SceneWait w;
    // The counter wraps after 4096 ms, so t0 + 8000 is 3904 as a tick value. Only an unsigned
    // difference from the start still gives 8000; comparing against an absolute deadline could
    // fail here.
    const std::uint32_t t0 = 0xFFFFF000u;  // the tick count wraps during the hold
    auto d = scene_hold_step(w, false, t0);
    EXPECT_TRUE(d.hold);
    EXPECT_TRUE(d.started);
    d = scene_hold_step(w, false, t0 + 7999);
    EXPECT_TRUE(d.hold);
    // Started is reported just for the call that begins the hold, not for the later ones that
    // continue it.
    EXPECT_FALSE(d.started);
    d = scene_hold_step(w, false, t0 + 8000);
    EXPECT_FALSE(d.hold);
    EXPECT_EQ(scene_waited_ms(w, t0 + 8000), 8000u);

    SceneWait c;
    d = scene_hold_step(c, true, 5);
    EXPECT_FALSE(d.hold);
    EXPECT_FALSE(d.started);
    EXPECT_EQ(scene_waited_ms(c, 100), 0u);  // content at once: no wait is reported
}

TEST(PresentCore, PresentLineCadence) {
    PresentLogCadence c;
    std::vector<std::uint32_t> logged;
    // The second argument changes once, from 0 to 1 at present 300. That change opens a run of 20
    // lines, 300 to 319; the value then stays at 1 and does not prolong the run.
    for (std::uint32_t p = 1; p <= 400; ++p)
        if (c.due(p, p >= 300 ? 1 : 0)) logged.push_back(p);
    // The first ten presents, then the multiples of 120; 360 is added after the run of 20.
    std::vector<std::uint32_t> want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 120, 240};
    for (std::uint32_t p = 300; p < 320; ++p) want.push_back(p);
    want.push_back(360);
    EXPECT_EQ(logged, want);
}

}  // namespace

namespace {

TEST(PresentCore, StretchModeAndFallback) {
    const struct {
        std::uint32_t w, h;
        std::int32_t dw, dh;
        StretchMode want;
    } cases[] = {
        {1024, 768, 1024, 768, StretchMode::one_to_one},
        {1024, 768, 1280, 960, StretchMode::own_bilinear},   // would be half-tone
        {1024, 768, 800, 600, StretchMode::own_bilinear},
        {640, 480, 1024, 768, StretchMode::own_bilinear},  // a native picture, no longer GDI's stretch
        {640, 480, 1440, 1080, StretchMode::own_bilinear},
        {640, 480, 640, 480, StretchMode::one_to_one},     // sharp where it fits exactly
    };
    for (const auto& c : cases) EXPECT_EQ(choose_stretch(c.w, c.h, c.dw, c.dh), c.want) << c.w << "->" << c.dw;
    EXPECT_FALSE(present_needs_dc_fallback(0));
    // This value has its top bit set, as failing HRESULTs do, and still needs no fallback, so the
    // sign alone cannot decide.
    EXPECT_FALSE(present_needs_dc_fallback(0xC7000022u));
    EXPECT_TRUE(present_needs_dc_fallback(0xC7000027u));  // client area outside the surface
    EXPECT_TRUE(present_needs_dc_fallback(0x887601C2u));  // a failing DirectDraw result
}

TEST(PresentCore, LetterboxBarsCoverExactlyTheOutside) {
    // 4:3 picture in a 1920 x 1080 client: bars left and right only.
    const PresentRect client{0, 0, 1920, 1080}, dest{240, 0, 1680, 1080};
    const Bars b = letterbox_bars(client, dest);
    // Empty and inverted rectangles count as zero, so the test does not prescribe which
    // coordinates an absent bar carries. The 64-bit cast comes before the multiplication.
    auto area = [](const PresentRect& r) {
        return r.right > r.left && r.bottom > r.top ? std::int64_t(r.right - r.left) * (r.bottom - r.top) : 0;
    };
    EXPECT_EQ(area(b.left), 240 * 1080);
    EXPECT_EQ(area(b.right), 240 * 1080);
    EXPECT_EQ(area(b.top) + area(b.bottom), 0);
    // Centred on both axes: bars and picture tile the client without overlap.
    const PresentRect d2{100, 50, 900, 650};
    const PresentRect c2{0, 0, 1000, 700};
    const Bars b2 = letterbox_bars(c2, d2);
    // The client has 700,000 pixels and the picture 480,000, leaving 220,000 for the bars. The sum
    // holds whichever bars own the corners; the two checks below fix where the top and bottom bars
    // meet the picture.
    EXPECT_EQ(area(b2.left) + area(b2.right) + area(b2.top) + area(b2.bottom) + area(d2), area(c2));
    EXPECT_EQ(b2.top.bottom, 50);
    EXPECT_EQ(b2.bottom.top, 650);
}

}  // namespace

namespace {

TEST(PresentCore, NativeSurfaceLine) {
    HdRenderStats s;
    s.backing_width = 1024;
    s.backing_height = 768;
    s.viewport_width = 640;
    s.viewport_height = 480;
    s.bits = 16;
    // The pitch is printed signed, and the masks below as eight hexadecimal digits each. The test
    // sets nothing for bgrx and expects 0.
    s.pitch = -2048;  // a bottom-up surface
    s.red_mask = 0xF800;
    s.green_mask = 0x7E0;
    s.blue_mask = 0x1F;
    EXPECT_EQ(native_surface_line(s),
              "native-surface backing=1024x768 viewport=640x480 bits=16 pitch=-2048 rgb=0000f800/000007e0/0000001f bgrx=0\n");
}

}  // namespace

namespace {

TEST(PresentCore, NativePixelsConvertPerMask) {
    // 16-bit 565: full and half channels round to 255 and the nearest value.
    const std::uint16_t px565[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x0000};
    NativeSurface s{reinterpret_cast<const unsigned char*>(px565), 12, 6, 1, 16, true, 0xF800, 0x7E0, 0x1F};
    ASSERT_TRUE(native_surface_usable(s, 6, 1));
    std::uint32_t out[6] = {};
    // The return value tells whether the fast path was taken: false for 16 bits here, true for the
    // 32-bit layout below.
    EXPECT_FALSE(convert_native_pixels(s, 6, 1, out));
    // 0x8410 holds red 16, green 32 and blue 16. Scaled with rounding, (16 * 255 + 15) / 31 = 132
    // and (32 * 255 + 31) / 63 = 130, so the pixel becomes 0xFF848284.
    const std::uint32_t want565[] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                     0xFF000000u | (16u * 255 + 15) / 31 << 16 | (32u * 255 + 31) / 63 << 8 | (16u * 255 + 15) / 31,
                                     0xFF000000u};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want565[i]) << i;

    // 32-bit BGRX takes the fast path; 24-bit and a bottom-up pitch read row by row.
    const std::uint32_t bgrx[] = {0x00123456, 0x7F654321};
    NativeSurface f{reinterpret_cast<const unsigned char*>(bgrx), 8, 2, 1, 32, true, 0xFF0000, 0xFF00, 0xFF};
    EXPECT_TRUE(convert_native_pixels(f, 2, 1, out));
    EXPECT_EQ(out[0], 0xFF123456u);
    EXPECT_EQ(out[1], 0xFF654321u);
    const unsigned char rgb24[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    // With a negative pitch the pointer names the top picture row, which is the last one in
    // memory. Output row 0 therefore starts with bytes 7, 8, 9 as blue, green, red, and out[2],
    // the start of the second row, with 1, 2, 3.
    NativeSurface b{rgb24[1], -6, 2, 2, 24, true, 0xFF0000, 0xFF00, 0xFF};
    ASSERT_TRUE(native_surface_usable(b, 2, 2));
    convert_native_pixels(b, 2, 2, out);
    EXPECT_EQ(out[0], 0xFF090807u);
    EXPECT_EQ(out[2], 0xFF030201u);
}

TEST(PresentCore, UnusableNativeSurfaces) {
    // Far smaller than the 640 x 480 surface described below, so the check has to work from the
    // description and the pointer without reading pixels.
    static const unsigned char px[64] = {};
    const NativeSurface good{px, 2048, 640, 480, 16, true, 0xF800, 0x7E0, 0x1F};
    ASSERT_TRUE(native_surface_usable(good, 640, 480));
    // Each case spoils one property of the good surface or of the viewport. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    const struct {
        const char* what;
        void (*change)(NativeSurface&, std::uint32_t&, std::uint32_t&);
    } cases[] = {
        {"no pixels", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) { s.pixels = nullptr; }},
        {"viewport wider than surface", [](NativeSurface&, std::uint32_t& w, std::uint32_t&) { w = 641; }},
        {"empty viewport", [](NativeSurface&, std::uint32_t&, std::uint32_t& h) { h = 0; }},
        {"8 bits", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) { s.bits = 8; }},
        {"not RGB", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) { s.rgb = false; }},
        {"overlapping masks", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) { s.green_mask = 0xFE0; }},
        {"gap in a mask", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) { s.blue_mask = 0x15; }},
        {"zero mask", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) { s.red_mask = 0; }},
        {"mask over 16 bits", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) {
             // Moves to 32 bits with a pitch that holds 640 * 4 = 2560 bytes and gives all three
             // masks contiguous, separate bits, so that the 17-bit red mask is the only reason
             // left for refusal.
             s.bits = 32;
             s.pitch = 4096;
             s.red_mask = 0x1FFFF;
             s.green_mask = 0x3E0000;
             s.blue_mask = 0x7C00000;
         }},
        {"pitch below a row", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) { s.pitch = 1279; }},
        {"pitch over 64 KiB", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) { s.pitch = -65537; }},
        {"surface over 16384", [](NativeSurface& s, std::uint32_t&, std::uint32_t&) { s.width = 16385; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one change cannot hide behind another.
        NativeSurface s = good;
        std::uint32_t w = 640, h = 480;
        c.change(s, w, h);
        EXPECT_FALSE(native_surface_usable(s, w, h)) << c.what;
    }
}

}  // namespace
