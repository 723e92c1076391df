/*
 * Turns BMP and PNG files into one pixel layout, reading through an abstract source. Both readers
 * check sizes and structure before they allocate or decode the pixels, and leave through fail,
 * which stores a reason word and returns null. For BMP, bmp_header fills a BmpFormat that then
 * drives the row loop. For PNG, the whole file is loaded, its chunks are walked, and only then
 * does LodePNG decode it. hd_read_exact sits beneath both and hides short reads.
 */
#include "shim/assets/hd_image.h"

#include <lodepng.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t kFileLimit = 16777216;
constexpr std::uint32_t kPixelOffsetLimit = 1048576;
constexpr std::size_t kPixels = std::size_t(hd_background_width) * hd_background_height;
const std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more shifted by 24
// would not fit.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// Callers may pass a null reason. The words are string literals, so the stored pointer stays
// valid.
std::uint32_t* fail(const char** reason, const char* why) {
    if (reason) *reason = why;
    return nullptr;
}

// The BMP checks in their order; null when the header is acceptable.
struct BmpFormat {
    std::uint32_t pixel_offset = 0;
    unsigned bytes_per_pixel = 0;
    bool top_down = false;
    bool bit_fields = false;
    // Set only when bit_fields is true; plain rows have a fixed byte order.
    bmp_channel red, green, blue;
};

const char* bmp_header(hd_image_source& file, BmpFormat& f) {
    std::uint64_t size = 0;
    if (!file.size(size)) return "bmp-seek-failed";
    // 54 is the 14-byte file header plus the shortest DIB header, 40 bytes.
    if (size < 54 || size > kFileLimit) return "bmp-file-size";
    // Room for the longest case: 14 + 124 header bytes. The extra 16 cover four masks.
    std::uint8_t h[124 + 14 + 16] = {};
    if (!file.seek(0) || !hd_read_exact(file, h, 54)) return "bmp-short-header";
    if (h[0] != 'B' || h[1] != 'M') return "bmp-signature";
    const std::uint32_t dib = le32(h + 14);
    if (dib != 40 && dib != 52 && dib != 56 && dib != 108 && dib != 124) return "bmp-dib-unsupported";
    f.pixel_offset = le32(h + 10);
    // Pixels may not start inside the headers: a 124-byte DIB header needs an offset of at least
    // 138.
    if (f.pixel_offset < dib + 14 || f.pixel_offset > kPixelOffsetLimit) return "bmp-pixel-offset";
    // Continues at byte 54, where the first read stopped. This relies on dib being one of the
    // sizes accepted above, which keeps the read inside h.
    if (dib > 40 && !hd_read_exact(file, h + 54, dib - 40)) return "bmp-short-dib";
    const std::int32_t width = static_cast<std::int32_t>(le32(h + 18));
    const std::int32_t height = static_cast<std::int32_t>(le32(h + 22));
    // The height is signed, and a negative one means the top row comes first: 0xFFFFFD00 reads as
    // -768.
    if (width != 1024 || (height != 768 && height != -768)) return "bmp-dimensions-require-1024x768";
    f.top_down = height < 0;
    if (le16(h + 26) != 1) return "bmp-planes";
    const unsigned bits = le16(h + 28);
    if (bits != 24 && bits != 32) return "bmp-depth-require-24-or-32";
    f.bytes_per_pixel = bits / 8;
    const std::uint32_t compression = le32(h + 30);
    if (compression != 0 && compression != 3 && compression != 6) return "bmp-compression-unsupported";
    f.bit_fields = compression != 0;
    if (!f.bit_fields) return nullptr;
    if (bits != 32) return "bmp-bitfields-require-32";

    // Masks: behind a 40-byte header, inside any longer one.
    std::uint32_t masks[4] = {};
    const bool with_alpha = compression == 6;
    if (dib == 40) {
        const unsigned count = with_alpha ? 4 : 3;
        // The masks lie between header and pixels, so three need a pixel offset of at least 66 and
        // four at least 70.
        if (f.pixel_offset < 54 + 4 * count || !hd_read_exact(file, h + 54, 4 * count)) return "bmp-short-masks";
        for (unsigned i = 0; i < count; ++i) masks[i] = le32(h + 54 + 4 * i);
    } else {
        // In the longer headers red, green and blue also start at byte 54. Alpha would be at byte
        // 66, which is where a 52-byte header already ends.
        for (unsigned i = 0; i < 3; ++i) masks[i] = le32(h + 54 + 4 * i);
        if (dib >= 56) masks[3] = le32(h + 66);
        else if (with_alpha) return "bmp-alpha-mask-missing";
    }
    bmp_channel channels[4];
    std::uint32_t seen = 0;
    for (unsigned i = 0; i < 4; ++i) {
        // A zero alpha mask means there is no alpha, unless compression 6 promised one; then
        // bmp_mask refuses the zero.
        if (i == 3 && masks[3] == 0 && !with_alpha) break;
        // A bit claimed by two channels is refused as well; seen collects the bits taken so far.
        if (!bmp_mask(masks[i], channels[i]) || (masks[i] & seen)) return "bmp-invalid-color-masks";
        seen |= masks[i];
    }
    // The alpha mask is only validated: backgrounds are always opaque.
    f.red = channels[0];
    f.green = channels[1];
    f.blue = channels[2];
    return nullptr;
}

// Stretches a channel to 0..255, rounding to nearest. With 5 bits, 16 becomes (16 * 255 + 15) / 31
// = 132. The product needs 64 bits for wide masks, and bmp_mask guarantees that maximum is not
// zero.
std::uint32_t scale_channel(std::uint32_t value, const bmp_channel& c) {
    const std::uint64_t v = (value >> c.shift) & c.maximum;
    return static_cast<std::uint32_t>((v * 255 + c.maximum / 2) / c.maximum);
}

}  // namespace

bool hd_read_exact(hd_image_source& source, void* buffer, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        std::size_t got = 0;
        // A read may deliver less than asked, so the loop goes on until n is used up. Zero bytes
        // means the end came too early, and got > n would make n wrap around.
        if (!source.read(out, n, got) || got == 0 || got > n) return false;
        out += got;
        n -= got;
    }
    return true;
}

bool hd_memory_source::size(std::uint64_t& out) {
    out = size_;
    return true;
}

bool hd_memory_source::seek(std::uint64_t position) {
    // The end itself is a valid position. Refusing anything beyond it keeps position_ <= size_, so
    // the subtraction in read cannot wrap.
    if (position > size_) return false;
    position_ = static_cast<std::size_t>(position);
    return true;
}

bool hd_memory_source::read(void* buffer, std::size_t n, std::size_t& got) {
    got = n < size_ - position_ ? n : size_ - position_;
    if (got) std::memcpy(buffer, data_ + position_, got);
    position_ += got;
    return true;
}

bool bmp_mask(std::uint32_t mask, bmp_channel& out) {
    // Without this the search for the lowest set bit would never find one and would shift past the
    // width of the type.
    if (mask == 0) return false;
    unsigned shift = 0;
    while (!(mask >> shift & 1u)) ++shift;
    const std::uint32_t maximum = mask >> shift;
    // One run of bits shifted down is a power of two minus one. 0x7C00 gives shift 10 and maximum
    // 31, and 31 & 32 is 0; 0x5 stays 5, and 5 & 6 is 4, so it is refused. A full 32-bit mask
    // wraps to 0 and passes.
    if (maximum & (maximum + 1u)) return false;  // a gap between set bits
    out.shift = shift;
    out.maximum = maximum;
    return true;
}

std::uint32_t* bmp_image_read(hd_image_source& file, const char** reason) {
    BmpFormat f;
    if (const char* why = bmp_header(file, f)) return fail(reason, why);
    // 3072 or 4096 bytes. Both are multiples of four, so BMP rows of this width carry no padding.
    const std::size_t row_bytes = std::size_t(hd_background_width) * f.bytes_per_pixel;
    std::uint64_t size = 0;
    if (!file.size(size)) return fail(reason, "bmp-seek-failed");
    // At 24 bits with the pixels at offset 54, the file needs at least 54 + 3072 * 768 = 2359350
    // bytes.
    if (size < std::uint64_t(f.pixel_offset) + row_bytes * hd_background_height)
        return fail(reason, "bmp-truncated-pixels");
    if (!file.seek(f.pixel_offset)) return fail(reason, "bmp-seek-failed");
    auto* pixels = static_cast<std::uint32_t*>(std::malloc(kPixels * 4));
    if (!pixels) return fail(reason, "bmp-out-of-memory");

    // For 8-bit channels scaling would return the value unchanged, so the loop can skip the
    // division.
    const bool bytes_only = f.bit_fields && f.red.maximum == 255 && f.green.maximum == 255 && f.blue.maximum == 255;
    std::uint8_t row[hd_background_width * 4];
    for (unsigned j = 0; j < hd_background_height; ++j) {
        if (!hd_read_exact(file, row, row_bytes)) {
            std::free(pixels);
            return fail(reason, "bmp-read-pixels-failed");
        }
        // In a bottom-up file the first row read lands in output row 767.
        std::uint32_t* out = pixels + std::size_t(f.top_down ? j : hd_background_height - 1 - j) * hd_background_width;
        const std::uint8_t* p = row;
        for (unsigned x = 0; x < hd_background_width; ++x, p += f.bytes_per_pixel) {
            std::uint32_t r, g, b;
            if (!f.bit_fields) {
                b = p[0];
                g = p[1];
                r = p[2];
            } else if (bytes_only) {
                const std::uint32_t v = le32(p);
                r = v >> f.red.shift & 0xFF;
                g = v >> f.green.shift & 0xFF;
                b = v >> f.blue.shift & 0xFF;
            } else {
                const std::uint32_t v = le32(p);
                r = scale_channel(v, f.red);
                g = scale_channel(v, f.green);
                b = scale_channel(v, f.blue);
            }
            out[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

bool png_signature(const std::uint8_t* first8) { return std::memcmp(first8, kPngSignature, 8) == 0; }

std::uint32_t* png_image_read(hd_image_source& file, unsigned width, unsigned height, bool opaque,
                              const char** reason) {
    // The product is limited as well as each side: 1024 x 768 is 786432 pixels and passes, 8192 x
    // 8192 does not.
    if (width < 1 || width > 8192 || height < 1 || height > 8192 || std::uint64_t(width) * height > 1048576)
        return fail(reason, "png-dimensions");
    std::uint64_t size = 0;
    if (!file.size(size) || !file.seek(0)) return fail(reason, "png-read-failed");
    // 57 is the 8-byte signature, a 25-byte IHDR, an empty IDAT and an empty IEND of 12 bytes
    // each. It also keeps the fixed header reads below inside the buffer.
    if (size < 57 || size > kFileLimit) return fail(reason, "png-file-size");
    const std::size_t n = static_cast<std::size_t>(size);
    auto* data = static_cast<std::uint8_t*>(std::malloc(n));
    if (!data) return fail(reason, "png-allocation");
    // Frees the file's bytes on every return below, the successful one included.
    struct Owned {
        std::uint8_t* p;
        ~Owned() { std::free(p); }
    } owned{data};
    if (!hd_read_exact(file, data, n)) return fail(reason, "png-truncated");

    if (!png_signature(data) || be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return fail(reason, "png-signature");
    if (be32(data + 16) != width || be32(data + 20) != height) return fail(reason, "png-dimensions");

    // The chunk walk: frames inside the file, CRCs right, no animation, and the one
    // arrangement a still image has (IHDR, ..., IDAT run, ..., empty IEND at the very end).
    enum { before_idat, in_idat, after_idat } idat = before_idat;
    bool arranged = true;
    bool ended = false;
    std::size_t at = 8;
    while (at < n) {
        // A chunk is 12 bytes plus its data. The first test keeps n - at - 12 from wrapping, and
        // comparing the length with what is left avoids a sum that could overflow.
        if (n - at < 12 || be32(data + at) > n - at - 12) return fail(reason, "png-truncated");
        const std::size_t length = be32(data + at);
        const std::uint8_t* type = data + at + 4;
        // The CRC covers the four type bytes and the data but not the length field, and is stored
        // right behind them.
        if (lodepng_crc32(type, length + 4) != be32(type + 4 + length)) return fail(reason, "png-crc");
        if (!std::memcmp(type, "acTL", 4) || !std::memcmp(type, "fcTL", 4) || !std::memcmp(type, "fdAT", 4))
            return fail(reason, "png-animation-unsupported");
        const bool is_idat = !std::memcmp(type, "IDAT", 4);
        if (ended) arranged = false;  // anything after IEND
        if (!std::memcmp(type, "IHDR", 4) && at != 8) arranged = false;
        // IDAT chunks must follow one another: in IDAT, tEXt, IDAT the second IDAT meets
        // after_idat and is refused.
        if (is_idat) {
            if (idat == after_idat) arranged = false;
            idat = in_idat;
        } else if (idat == in_idat) {
            idat = after_idat;
        }
        if (!std::memcmp(type, "IEND", 4)) {
            if (length != 0 || idat == before_idat) arranged = false;
            ended = true;
        }
        at += 12 + length;
    }
    // Judged after the walk, so a truncated chunk, a wrong CRC or an animation anywhere in the
    // file is reported ahead of a bad arrangement.
    if (!arranged || !ended) return fail(reason, "png-invalid");

    lodepng::State state;
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    // Caps what a small compressed file can expand to: 12583936 bytes for 1024 x 768.
    state.decoder.zlibsettings.max_output_size = std::size_t(width) * height * 16 + 1024;
    unsigned char* rgba = nullptr;
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_decode(&rgba, &w, &h, &state, data, n);
    if (error || !rgba || w != width || h != height) {
        std::free(rgba);
        return fail(reason, "png-decode-failed");
    }
    auto* pixels = reinterpret_cast<std::uint32_t*>(rgba);  // malloc'd by LodePNG, 4 bytes a pixel
    const std::size_t count = std::size_t(width) * height;
    for (std::size_t i = 0; i < count; ++i) {
        // The conversion happens in place: all four bytes go into v before the same four are
        // overwritten. R 0x12, G 0x34, B 0x56 with alpha 0xFF becomes 0xFF123456.
        const std::uint8_t* p = rgba + 4 * i;
        std::uint32_t a = opaque ? 0xFFu : p[3];
        std::uint32_t v = a << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        pixels[i] = a ? v : 0;
    }
    return pixels;
}
