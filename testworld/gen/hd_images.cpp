/*
 * Draws background pictures as 0xAARRGGBB pixels, writes them as TGA, BMP or PNG, and makes a set
 * of broken images, each labelled with a refusal reason. The writers take pixels with the top row
 * first and turn them into the row and byte order of their format. bmpFile and the broken BMPs
 * share Header and bmpHeader, so a broken one is a valid default header with a few fields changed.
 * The broken PNGs are mostly cut or spliced from one good PNG, whose chunks are located first.
 * Nothing here is random, so equal arguments give equal pictures.
 */
#include "testworld/gen/hd_images.h"

#include <lodepng.h>

#include <cstdlib>
#include <cstring>

namespace testworld {
namespace {

void put16(ImageBytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(ImageBytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// PNG numbers have the high byte first, unlike those of BMP and TGA.
void putBe32(ImageBytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The defaults describe a valid 1024x768 picture with 24 bits, stored bottom row first, whose
// pixels start at 14 + 40 = 54. Callers set only what differs.
struct Header {
    std::uint32_t dib = 40;
    std::int32_t width = 1024, height = 768;
    std::uint32_t planes = 1, bits = 24, compression = 0;
    std::uint32_t offset = 54;
    std::uint32_t masks[4] = {};
    unsigned maskCount = 0;  // written after a 40-byte header, or inside a longer one
};

// File and info header (and masks), `size` bytes in all; the rest is zero.
ImageBytes bmpHeader(const Header& h, std::size_t size) {
    // size must be at least 34, as the fields up to the compression are written without a check.
    ImageBytes b(size, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(size));
    put32(b, 10, h.offset);
    put32(b, 14, h.dib);
    put32(b, 18, static_cast<std::uint32_t>(h.width));
    put32(b, 22, static_cast<std::uint32_t>(h.height));
    put16(b, 26, h.planes);
    put16(b, 28, h.bits);
    put32(b, 30, h.compression);
    // The masks go to offset 54 for each header length: right behind a 40-byte header, or at the
    // place of the mask fields inside a longer one. A mask that would pass the end of the file is
    // left out.
    for (unsigned i = 0; i < h.maskCount; ++i)
        if (54 + 4 * i + 4 <= size) put32(b, 54 + 4 * i, h.masks[i]);
    return b;
}

// With a 64-bit size_t the result can exceed 8 bits, so callers trim it: << 24 keeps the low 8
// bits and & 3 keeps two.
std::uint32_t junk(std::size_t i) { return static_cast<std::uint32_t>((i * 2654435761u) >> 24); }

// Scales 0..255 to 0..1023, rounded to the nearest value: 255 gives 1023, and 128 gives 131071 /
// 255 = 514.
std::uint32_t to10(std::uint32_t v8) { return (v8 * 1023 + 127) / 255; }

ImageBytes goodPng() { return pngFile(backgroundPicture("broken-twin"), 1024, 768); }

// The byte offset of the first chunk of `type` in a PNG file.
std::size_t chunkAt(const ImageBytes& png, std::string_view type) {
    // Starts behind the 8-byte signature. A chunk is its data plus 12 bytes for length, type and
    // CRC, so the 13 bytes of IHDR put the next chunk at 8 + 25 = 33. If the type is not found,
    // the result is the file's size.
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        std::uint32_t length = std::uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], type.data(), 4) == 0) return at;
        at += 12 + length;
    }
    return png.size();
}

ImageBytes spliced(const ImageBytes& png, std::size_t at, const ImageBytes& insert) {
    ImageBytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), insert.begin(), insert.end());
    out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.end());
    return out;
}

}  // namespace

std::vector<std::uint32_t> backgroundPicture(std::string_view label) {
    // FNV-1a hash of the label; it shifts the colour ramps below, so that different labels give
    // different pictures.
    std::uint32_t h = 2166136261u;
    for (char c : label) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    std::vector<std::uint32_t> px(1024 * 768);
    for (std::uint32_t y = 0; y < 768; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x) {
            // x / 4 runs through 0..255 over the width and y / 3 over the height, so red and green
            // take each value once per ramp and wrap at 256. Blue changes in tiles of 64 pixels.
            const std::uint32_t r = (x / 4 + (h & 0xFF)) & 0xFF;
            const std::uint32_t g = (y / 3 + (h >> 8 & 0xFF)) & 0xFF;
            const std::uint32_t b = ((x / 64 + y / 64) * 16 + (h >> 16)) & 0xFF;
            px[y * 1024 + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return px;
}

std::vector<std::uint32_t> nativeBackgroundPicture(std::string_view label) {
    std::uint32_t h = 2166136261u;
    for (char c : label) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    // The tint lies in 0x20..0x5F. Red then reaches at most 95 + 159 = 254, and green falls no
    // lower than 240 - 213 = 27, so neither spills into another channel.
    const std::uint32_t tint = 0x20 + (h & 0x3F);
    std::vector<std::uint32_t> px(640 * 480);
    for (std::uint32_t y = 0; y < 480; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) px[y * 640 + x] = 0xFF000000u | (tint + y / 3) << 16 | (0xF0u - x / 3) << 8 | 0x60u;
    return px;
}

ImageBytes tgaFile(const std::vector<std::uint32_t>& pixels, int width, int height) {
    ImageBytes out(18, 0);
    out[2] = 2;  // uncompressed true colour
    put16(out, 12, static_cast<std::uint32_t>(width));
    put16(out, 14, static_cast<std::uint32_t>(height));
    out[16] = 24;
    out.reserve(18 + static_cast<std::size_t>(width) * height * 3);
    // The descriptor byte of the header stays 0, which means a bottom-left origin, so the last row
    // is written first. TGA rows have no padding.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = pixels[static_cast<std::size_t>(y) * width + x];
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v >> 16));
        }
    return out;
}

ImageBytes bmpFile(const std::vector<std::uint32_t>& pixels, BmpLayout layout, int width, int height) {
    Header h;
    h.width = width;
    switch (layout) {
    case BmpLayout::Bottom24: break;
    case BmpLayout::TopDown32: h.bits = 32; break;
    case BmpLayout::BitFields32:
        // The three masks follow the 40-byte header, so the pixels start at 14 + 40 + 12 = 66. The
        // longer headers below contain their masks, which gives 14 + 124 = 138 and 14 + 56 = 70.
        h.bits = 32, h.compression = 3, h.offset = 66, h.maskCount = 3;
        h.masks[0] = 0x00FF0000, h.masks[1] = 0x0000FF00, h.masks[2] = 0x000000FF;
        break;
    case BmpLayout::BitFieldsV5:
        h.dib = 124, h.bits = 32, h.compression = 3, h.offset = 138, h.maskCount = 4;
        h.masks[0] = 0x00FF0000, h.masks[1] = 0x0000FF00, h.masks[2] = 0x000000FF, h.masks[3] = 0xFF000000;
        break;
    case BmpLayout::BitFields10:
        h.dib = 56, h.bits = 32, h.compression = 6, h.offset = 70, h.maskCount = 4;
        h.masks[0] = 0x3FF00000, h.masks[1] = 0x000FFC00, h.masks[2] = 0x000003FF, h.masks[3] = 0xC0000000;
        break;
    }
    const bool topDown = layout != BmpLayout::Bottom24;
    // A negative height marks a BMP whose top row comes first.
    h.height = topDown ? -height : height;
    const std::size_t bpp = h.bits / 8;
    const std::size_t rowBytes = (std::size_t(width) * bpp + 3) / 4 * 4;
    ImageBytes b = bmpHeader(h, h.offset + rowBytes * std::size_t(height));
    for (int j = 0; j < height; ++j) {
        // j counts rows in the file and y rows in the picture; with 768 rows stored bottom first,
        // file row 0 is picture row 767.
        const int y = topDown ? j : height - 1 - j;
        std::size_t at = h.offset + rowBytes * std::size_t(j);
        for (int x = 0; x < width; ++x, at += bpp) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const std::uint32_t p = pixels[i];
            const std::uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, bl = p & 0xFF;
            switch (layout) {
            case BmpLayout::Bottom24:
                b[at] = static_cast<std::uint8_t>(bl), b[at + 1] = static_cast<std::uint8_t>(g);
                b[at + 2] = static_cast<std::uint8_t>(r);
                break;
            case BmpLayout::TopDown32:
            case BmpLayout::BitFields32:
            case BmpLayout::BitFieldsV5:
                // The fourth byte is never alpha for a background: junk shows that it is ignored.
                put32(b, at, (p & 0xFFFFFF) | junk(i) << 24);
                break;
            case BmpLayout::BitFields10:
                // Shifts match the masks set above: red from bit 20, green from bit 10, blue from
                // bit 0. The two bits left over get junk.
                put32(b, at, to10(r) << 20 | to10(g) << 10 | to10(bl) | (junk(i) & 3) << 30);
                break;
            }
        }
    }
    return b;
}

// Splits each pixel into the byte order R, G, B, A that lodepng expects. A failed encode gives an
// empty file and no error.
ImageBytes pngFile(const std::vector<std::uint32_t>& pixels, unsigned width, unsigned height) {
    std::vector<unsigned char> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
        rgba[4 * i] = static_cast<unsigned char>(pixels[i] >> 16);
        rgba[4 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgba[4 * i + 2] = static_cast<unsigned char>(pixels[i]);
        rgba[4 * i + 3] = static_cast<unsigned char>(pixels[i] >> 24);
    }
    std::vector<unsigned char> out;
    if (lodepng::encode(out, rgba, width, height, LCT_RGBA, 8) != 0) return {};
    return ImageBytes(out.begin(), out.end());
}

ImageBytes pngChunk(std::string_view type, const ImageBytes& data) {
    ImageBytes c(12 + data.size());
    putBe32(c, 0, static_cast<std::uint32_t>(data.size()));
    std::memcpy(&c[4], type.data(), 4);
    if (!data.empty()) std::memcpy(&c[8], data.data(), data.size());
    // The CRC covers type and data but not the length, so it starts at byte 4 and runs over the
    // data's size plus 4.
    putBe32(c, 8 + data.size(), lodepng_crc32(&c[4], data.size() + 4));
    return c;
}

std::vector<BrokenImage> brokenBackgrounds() {
    std::vector<BrokenImage> out;
    // Most of these files end with the header, so their reason fits only if the reader judges the
    // changed field before it looks for pixels. h is reset between cases to keep one change from
    // reaching the next.
    auto bmp = [&](const char* reason, const Header& h, std::size_t size) {
        out.push_back({reason, std::string("broken-") + reason + ".bmp", bmpHeader(h, size)});
    };
    Header h;
    bmp("bmp-file-size", h, 53);
    {
        ImageBytes b = bmpHeader(h, 54);
        b[1] = 'N';
        out.push_back({"bmp-signature", "broken-bmp-signature.bmp", b});
    }
    h.dib = 12;
    bmp("bmp-dib-unsupported", h, 54);
    h = Header{};
    h.offset = 20;
    bmp("bmp-pixel-offset", h, 54);
    h = Header{};
    // A 124-byte header would need 14 + 124 = 138 bytes, but the file has 60.
    h.dib = 124, h.offset = 138;
    bmp("bmp-short-dib", h, 60);
    h = Header{};
    h.width = 640, h.height = 480;
    bmp("bmp-dimensions-require-1024x768", h, 54);
    h = Header{};
    h.planes = 2;
    bmp("bmp-planes", h, 54);
    h = Header{};
    h.bits = 8;
    bmp("bmp-depth-require-24-or-32", h, 54);
    h = Header{};
    h.compression = 1;
    bmp("bmp-compression-unsupported", h, 54);
    h = Header{};
    h.compression = 3;
    bmp("bmp-bitfields-require-32", h, 54);
    h = Header{};
    // Bit fields behind a 40-byte header need 12 more bytes for the masks, and the file ends at
    // 54.
    h.bits = 32, h.compression = 3;
    bmp("bmp-short-masks", h, 54);
    h = Header{};
    // A 52-byte header ends at 14 + 52 = 66, after the third mask, so the alpha mask that
    // compression 6 calls for has no place.
    h.dib = 52, h.bits = 32, h.compression = 6, h.offset = 66;
    bmp("bmp-alpha-mask-missing", h, 66);
    h = Header{};
    h.bits = 32, h.compression = 3, h.offset = 66, h.maskCount = 3;
    // The red mask also covers the bits of the blue mask and has a gap.
    h.masks[0] = 0x00FF00FF, h.masks[1] = 0x0000FF00, h.masks[2] = 0x000000FF;
    bmp("bmp-invalid-color-masks", h, 66);
    h = Header{};
    // 4096 pixel bytes are present where 1024 * 768 * 3 = 2359296 are needed.
    bmp("bmp-truncated-pixels", h, 54 + 4096);
    out.push_back({"image-read-failed", "broken-image-read-failed.bmp", ImageBytes{'B', 'M', 0, 0, 0}});

    const ImageBytes png = goodPng();
    auto add = [&](const char* reason, ImageBytes bytes) {
        out.push_back({reason, std::string("broken-") + reason + ".png", std::move(bytes)});
    };
    const std::size_t idat = chunkAt(png, "IDAT");
    const std::size_t iend = chunkAt(png, "IEND");
    add("png-file-size", ImageBytes(png.begin(), png.begin() + 33));  // signature and IHDR only
    {
        ImageBytes b = png;
        b[15] = 'X';  // "IHDX"
        add("png-signature", b);
    }
    add("png-dimensions", pngFile(std::vector<std::uint32_t>(640 * 480, 0xFF336699u), 640, 480));
    // The last chunk, IEND, takes 12 bytes, so two bytes of it remain.
    add("png-truncated", ImageBytes(png.begin(), png.end() - 10));
    {
        ImageBytes b = png;
        // Changes the first data byte of IDAT and leaves the stored CRC, which no longer matches.
        b[idat + 8] ^= 0x01;
        add("png-crc", b);
    }
    {
        ImageBytes actl(8, 0);
        actl[3] = 1;  // one frame, played once
        add("png-animation-unsupported", spliced(png, idat, pngChunk("acTL", actl)));
    }
    // The added chunk is well formed, but it stands behind IEND, which must be the last chunk of a
    // PNG.
    add("png-invalid", spliced(png, png.size(), pngChunk("tEXt", ImageBytes{'a', 0, 'b'})));
    {
        ImageBytes b(png.begin(), png.begin() + 33);
        // The chunk gets a correct CRC, so the fault shows only on unpacking: the low four bits of
        // 0x5A are 10, and a zlib stream must have 8 there.
        ImageBytes garbage(64, 0x5A);
        const ImageBytes c = pngChunk("IDAT", garbage);
        b.insert(b.end(), c.begin(), c.end());
        b.insert(b.end(), png.begin() + static_cast<std::ptrdiff_t>(iend), png.end());
        add("png-decode-failed", b);
    }
    return out;
}

}  // namespace testworld
