/*
 * Builds two pieces of artwork in memory from integer geometry and returns them as byte vectors,
 * leaving file output to the caller. The icon path computes a colour for each pixel, packs two
 * square bitmaps and puts an ICO directory with their offsets in front. The banner path paints
 * back to front on one Canvas, so the order of the drawing calls decides what covers what, and the
 * finished pixels can then be PNG encoded. Shapes reach the canvas through its clipping pixel
 * setter, so they may run over the edges.
 */
#include "tools/r3tool/art.h"

#include <cstdlib>

namespace r3tool {
namespace {

// Low byte first, as ICO and bitmap fields need. put32 builds on it: 0x12345678 becomes 78 56 34
// 12.
void put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// 0xAARRGGBB of the pitch icon at (x, y) for a square of side n.
std::uint32_t pitchPixel(int x, int y, int n) {
    // For n = 32 the margin is 4, so the white border runs along rows and columns 4 and 27. The
    // one-pixel outer edge stays transparent.
    const int m = n / 8;  // margin
    if (x < 1 || y < 1 || x >= n - 1 || y >= n - 1) return 0x00000000;
    bool inside = x >= m && x < n - m && y >= m && y < n - m;
    bool border = inside && (x == m || x == n - m - 1 || y == m || y == n - m - 1);
    bool midline = inside && y == n / 2;
    // Doubled coordinates put the centre between the two middle pixels without fractions. The
    // radius is doubled too: for n = 32, r is 10, which is 5 pixels on screen, and the ring takes
    // r2 from 80 to 120.
    int dx = 2 * x - (n - 1), dy = 2 * y - (n - 1);
    int r2 = dx * dx + dy * dy, r = n / 3;
    bool circle = inside && std::abs(r2 - r * r) <= r * 2;
    if (border || midline || circle) return 0xFFFFFFFF;
    // The divisor is held at 1 or more for n below 8. Rows above the margin divide to zero and so
    // share the first stripe's colour: for n = 32, y = 1 gives -3 / 4 = 0.
    bool stripe = ((y - m) / (n / 8 > 0 ? n / 8 : 1)) % 2 == 0;
    return stripe ? 0xFF2E8B3A : 0xFF267A31;
}

// One icon image: a 40-byte bitmap header, the colour rows, then a one-bit mask. Both pixel blocks
// go bottom row first, as the positive height demands. For n = 32 that is 40 + 4096 + 128 = 4264
// bytes.
std::vector<std::uint8_t> iconImage(int n) {
    std::vector<std::uint8_t> b;
    put32(b, 40);
    put32(b, n);
    put32(b, 2 * n);  // colour rows plus mask rows
    put16(b, 1);
    put16(b, 32);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) put32(b, pitchPixel(x, y, n));
    // Mask rows are padded to 32 bits, so both 32 and 16 pixels take 4 bytes.
    const int maskStride = ((n + 31) / 32) * 4;
    for (int y = n - 1; y >= 0; --y) {
        // A set mask bit means transparent, and the leftmost pixel is the highest bit. The mask is
        // derived from the same alpha as the colours, so the two agree.
        std::vector<std::uint8_t> row(maskStride, 0);
        for (int x = 0; x < n; ++x)
            if ((pitchPixel(x, y, n) >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

}  // namespace

// Images are built before the directory because each entry states its image's length and offset.
// With two images the first starts at 6 + 2 * 16 = 38 and the second at 38 + 4264 = 4302. Entries
// and images must keep the same order.
std::vector<std::uint8_t> launcherIcon() {
    const int sizes[] = {32, 16};
    std::vector<std::vector<std::uint8_t>> images;
    for (int n : sizes) images.push_back(iconImage(n));
    std::vector<std::uint8_t> ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        ico.push_back(static_cast<std::uint8_t>(sizes[i]));
        ico.push_back(static_cast<std::uint8_t>(sizes[i]));
        ico.push_back(0);
        ico.push_back(0);
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, static_cast<std::uint32_t>(images[i].size()));
        put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (auto& img : images) ico.insert(ico.end(), img.begin(), img.end());
    return ico;
}

}  // namespace r3tool

#include <lodepng.h>

#include <cmath>
#include <cstring>

namespace r3tool {
namespace {

// 5 x 7 block letters, one string per row, '#' = ink.
struct Glyph {
    char c;
    const char* rows[7];
};
const Glyph kGlyphs[] = {
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
};

// RGBA pixels, top row first, starting as transparent black. Drawing on a pixel makes it opaque,
// even when the colour is blended with a low alpha.
struct Canvas {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(std::size_t{kBannerWidth} * kBannerHeight * 4);
    void set(int x, int y, std::uint32_t rgb, double alpha = 1.0) {
        // Clipping here is what lets the glow start above the top edge.
        if (x < 0 || y < 0 || x >= kBannerWidth || y >= kBannerHeight) return;
        std::uint8_t* p = &px[(std::size_t{static_cast<unsigned>(y)} * kBannerWidth + x) * 4];
        const std::uint8_t src[3] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                     static_cast<std::uint8_t>(rgb)};
        for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(std::lround(p[i] * (1 - alpha) + src[i] * alpha));
        p[3] = 255;
    }
    void rect(int x, int y, int w, int h, std::uint32_t rgb, double alpha = 1.0) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) set(i, j, rgb, alpha);
    }
    // Draws `text` with cells of `scale` pixels; returns the width drawn.
    int text(int x, int y, const char* s, int scale, std::uint32_t rgb) {
        int cx = x;
        for (; *s; ++s) {
            for (const Glyph& g : kGlyphs) {
                if (g.c != *s) continue;
                for (int r = 0; r < 7; ++r)
                    for (int c = 0; c < 5; ++c)
                        if (g.rows[r][c] == '#') rect(cx + c * scale, y + r * scale, scale, scale, rgb);
            }
            // Five columns of ink and one of space. A character without a glyph still advances,
            // which is how the blanks in the titles work.
            cx += 6 * scale;
        }
        // Drops the gap after the last letter, the same sum the banner uses to centre its lines.
        return cx - x - scale;
    }
};

// Blends channel by channel, from a at t = 0 to b at t = 1, and drops the top byte. Halfway
// between 0x1C and 0x56 is 0x39.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, double t) {
    auto ch = [&](int shift) {
        double v = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
        return static_cast<std::uint32_t>(std::lround(v)) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

}  // namespace

std::vector<std::uint8_t> launcherBannerPixels() {
    Canvas cv;
    const int horizon = 196;
    // Night sky over the stands.
    for (int y = 0; y < horizon; ++y)
        cv.rect(0, y, kBannerWidth, 1, mix(0x021C21, 0x035656, static_cast<double>(y) / horizon));
    // Stands: a dark band with rows of spectators as dots.
    cv.rect(0, horizon - 46, kBannerWidth, 46, 0x053037);
    // Neighbouring rows are shifted by 5 pixels: y = 154 starts at x = 5, y = 160 at x = 0.
    for (int y = horizon - 42; y < horizon - 4; y += 6)
        for (int x = (y / 6) % 2 * 5; x < kBannerWidth; x += 10)
            cv.rect(x, y, 3, 3, ((x * 7 + y * 13) % 5 == 0) ? 0xFFBF29 : 0x405E60);
    // Pitch in perspective: stripes widen towards the viewer.
    for (int y = horizon; y < kBannerHeight; ++y) {
        double depth = static_cast<double>(y - horizon) / (kBannerHeight - horizon);
        // The exponent below 1 makes the index rise fast near the horizon and slowly below. The
        // first stripe is 8 rows high and the sixth and last 22.
        int stripe = static_cast<int>(std::floor(std::pow(depth, 0.7) * 6));
        cv.rect(0, y, kBannerWidth, 1, stripe % 2 ? 0x006C61 : 0x0A7D6E);
    }
    // Touch line and centre line.
    cv.rect(0, horizon + 4, kBannerWidth, 3, 0xFFFFFF, 0.85);
    for (int y = horizon + 4; y < kBannerHeight; ++y) {
        double t = static_cast<double>(y - horizon) / (kBannerHeight - horizon);
        // The line grows from 4 pixels wide at the top to 8 at the bottom.
        int half = static_cast<int>(2 + 3 * t);
        cv.rect(kBannerWidth / 2 - half, y, 2 * half, 1, 0xFFFFFF, 0.85);
    }
    // Centre circle, flattened by the perspective.
    for (int a = 0; a < 3600; ++a) {
        // Steps of a tenth of a degree move at most about 0.4 pixels, so the small marks overlap
        // and leave no gaps.
        double r = a * 3.14159265358979 / 1800;
        int x = static_cast<int>(kBannerWidth / 2 + 230 * std::cos(r));
        int y = static_cast<int>(horizon + 50 + 38 * std::sin(r));
        if (y > horizon + 6) cv.rect(x - 2, y - 1, 4, 3, 0xFFFFFF, 0.85);
    }
    // Floodlights with a soft glow.
    for (int mast : {120, 1640}) {
        for (int y = 20; y < horizon - 46; ++y) cv.rect(mast - 3, y, 6, 1, 0x0B3F45);
        for (int dy = -60; dy <= 60; ++dy)
            for (int dx = -60; dx <= 60; ++dx) {
                double d = std::sqrt(dx * dx + dy * dy) / 60;
                // The glow fades with the square of the distance left: 0.55 at the lamp, about
                // 0.14 halfway out. The lamp is drawn afterwards to stay solid.
                if (d < 1) cv.set(mast + dx, 20 + dy, 0xFFF4C2, 0.55 * (1 - d) * (1 - d));
            }
        cv.rect(mast - 22, 12, 44, 16, 0xFFF4C2);
    }
    // Lettering with a drop shadow.
    const char* title = "RASENKO 3 HD";
    // 12 characters give 12 * 84 - 14 = 994 pixels, so the title starts at x = 383.
    const int scale = 14, tw = static_cast<int>(std::strlen(title)) * 6 * scale - scale;
    const int tx = (kBannerWidth - tw) / 2, ty = 22;
    cv.text(tx + 6, ty + 7, title, scale, 0x011417);
    cv.text(tx, ty, title, scale, 0xFFBF29);
    const char* sub = "FAN EDITION";
    const int ss = 5, sw = static_cast<int>(std::strlen(sub)) * 6 * ss - ss;
    cv.rect((kBannerWidth - sw) / 2 - 18, ty + 7 * scale + 10, sw + 36, 7 * ss + 16, 0x053037, 0.8);
    cv.text((kBannerWidth - sw) / 2, ty + 7 * scale + 18, sub, ss, 0xFFFFFF);
    return cv.px;
}

// The 8-bit RGBA format passed here must match the Canvas layout.
std::vector<std::uint8_t> launcherBannerPng() {
    std::vector<std::uint8_t> png;
    if (lodepng::encode(png, launcherBannerPixels(), kBannerWidth, kBannerHeight, LCT_RGBA, 8) != 0) png.clear();
    return png;
}

}  // namespace r3tool
