/*
 * Turns raw record bytes and locked pixel rows into the values by which a texture is recognised.
 * The record is parsed first; the resulting NativeTexture then tells canonical_read how to check
 * the lock, whether to go through the palette and how to treat transparency. Camp markers take a
 * separate route that hashes raw indices, as they have no palette. Nothing is kept between calls.
 */
#include "shim/assets/texture_pixels.h"

#include <cstring>

namespace {

template <class T>
T field(const unsigned char* record, std::size_t offset) {
    T v;
    // The copy makes the read valid at any alignment.
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

}  // namespace

bool native_texture_parse(const unsigned char* record, NativeTexture* out) {
    if (!record) return false;
    NativeTexture t;
    t.color_key = field<std::uint32_t>(record, 8);
    t.palette = field<std::uint32_t>(record, 28);
    t.width = field<std::uint16_t>(record, 32);
    t.height = field<std::uint16_t>(record, 34);
    t.bytes_per_pixel = record[36];
    t.flags = field<std::uint32_t>(record, 44);
    // The 16-bit size fields can hold up to 65535, hence the upper limit. A refused record leaves
    // the output untouched.
    if (t.width < 1 || t.width > native_size_max || t.height < 1 || t.height > native_size_max) return false;
    if (t.bytes_per_pixel != 1 && t.bytes_per_pixel != 4) return false;
    if (out) *out = t;
    return true;
}

bool lock_matches(const NativeTexture& t, const LockedPixels& lock) {
    return lock.rows && lock.width == t.width && lock.height == t.height &&
           static_cast<std::uint64_t>(lock.pitch) >= static_cast<std::uint64_t>(t.width) * t.bytes_per_pixel;
}

std::string hash_text(std::uint64_t h) {
    static const char digits[] = "0123456789abcdef";
    std::string s(16, '0');
    // Filled from the end, lowest four bits first: 0x1f puts f at index 15 and 1 at index 14, and
    // the rest stay 0.
    for (int i = 15; i >= 0; --i, h >>= 4) s[static_cast<std::size_t>(i)] = digits[h & 15];
    return s;
}

bool canonical_read(const NativeTexture& t, const LockedPixels& lock, const std::uint32_t* palette,
                    std::uint32_t* out, std::uint64_t* hash) {
    if (!lock_matches(t, lock)) return false;
    if (t.bytes_per_pixel == 1 && !palette) return false;
    std::uint64_t h = fnv1a_basis;
    for (std::uint32_t y = 0; y < t.height; ++y) {
        const unsigned char* row = lock.rows + static_cast<std::size_t>(y) * lock.pitch;
        std::uint32_t* dst = out ? out + static_cast<std::size_t>(y) * t.width : nullptr;
        for (std::uint32_t x = 0; x < t.width; ++x) {
            std::uint32_t p;
            if (t.bytes_per_pixel == 1) p = palette[row[x]];
            else std::memcpy(&p, row + 4 * x, 4);
            // Fully transparent pixels all become 0, so colours hidden under them cannot change
            // the hash.
            const std::uint32_t v = canonical_pixel(p, t.flags, t.color_key);
            if (dst) dst[x] = v;
            // Shifting out the low byte first fixes the order of the hashed bytes whatever the
            // machine's own order.
            const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
            h = fnv1a(b, 4, h);
        }
    }
    if (hash) *hash = h;
    return true;
}

bool camp_marker_candidate(const NativeTexture& t) {
    return t.width == 7 && t.height == 7 && t.bytes_per_pixel == 1 && t.palette == 0 && t.color_keyed() &&
           (t.color_key & 0xFFFFFFu) == 0;
}

bool camp_marker_hash(const LockedPixels& lock, std::uint64_t* hash) {
    if (!lock.rows || lock.width != 7 || lock.height != 7 || lock.pitch < 7 || lock.pitch > 65535) return false;
    std::uint64_t h = fnv1a_basis;
    // Only the 7 index bytes of a row are hashed; with a pitch of 8, the eighth byte is skipped as
    // padding.
    for (unsigned y = 0; y < 7; ++y) h = fnv1a(lock.rows + static_cast<std::size_t>(y) * lock.pitch, 7, h);
    if (hash) *hash = h;
    return true;
}
