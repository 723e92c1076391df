/*
 * Decodes bytes the caller has already read into colours and pixels, refusing input that differs
 * from the expected layout. Colours from lu_palette_colour belong in an LuPalettes table, which
 * lu_club_colours indexes by the numbers in the club record. The slots must be filled from the
 * cards first, because their club fields are counted before colours are written into them. Flags
 * take a separate path, and nothing is kept between calls.
 */
#include "shim/lineup/lineup_colours.h"

#include "shim/diag/crc32.h"

#include <cstring>

namespace {

std::uint32_t u32_at(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t u16_at(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// One flag bitmap into 17 x 13 opaque pixels; false when it is not that bitmap.
bool flag_pixels(const unsigned char* bmp, std::uint32_t* out) {
    // No length arrives here, so the caller must have proved 1338 bytes at bmp. Pixel data at 1078
    // leaves 1024 bytes for the palette from offset 54, so even index 255 stays inside it.
    if (bmp[0] != 'B' || bmp[1] != 'M' || u32_at(bmp + 10) != lu_flag_header || u32_at(bmp + 14) < 40) return false;
    const std::int32_t width = static_cast<std::int32_t>(u32_at(bmp + 18));
    const std::int32_t height = static_cast<std::int32_t>(u32_at(bmp + 22));
    if (width != lu_flag_width || (height != lu_flag_height && height != -lu_flag_height) || u16_at(bmp + 28) != 8 ||
        u32_at(bmp + 30) != 0)
        return false;
    const unsigned char* palette = bmp + 54;
    const unsigned char* bits = bmp + lu_flag_header;
    constexpr int stride = (lu_flag_width + 3) & ~3;
    for (int y = 0; y < lu_flag_height; ++y) {
        // A positive height means rows are stored bottom-up, so output row 0 comes from stored row
        // 12.
        const unsigned char* row = bits + (height > 0 ? lu_flag_height - 1 - y : y) * stride;
        for (int x = 0; x < lu_flag_width; ++x) {
            const unsigned char* c = palette + row[x] * 4;  // blue, green, red, reserved
            out[y * lu_flag_width + x] =
                0xFF000000u | static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[0];
        }
    }
    return true;
}

}  // namespace

bool lu_palette_colour(const unsigned char* file, std::size_t size, std::uint32_t& colour) {
    if (!file || size != lu_palette_file_size) return false;
    if (std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "PAL ", 4) != 0 ||
        std::memcmp(file + 12, "data", 4) != 0 || u32_at(file + 16) != 260 || u16_at(file + 20) != 0x300 ||
        u16_at(file + 22) != 64)
        return false;
    // Entries start at byte 24, four bytes each with red first: entry 6 is at 24 + 6 * 4 = 48.
    colour = static_cast<std::uint32_t>(file[48]) << 16 | static_cast<std::uint32_t>(file[49]) << 8 | file[50];
    return true;
}

bool lu_club_colours(lu_reader read, bool colours_supported, std::uint32_t root, const LuPalettes& palettes,
                     LuSlot* slots) {
    if (!colours_supported || !read || !root || !slots) return false;
    const std::uint32_t pointer = lu_word(read, root + lu_club_offset);
    unsigned char club[lu_club_size];
    // The second pointer read catches a record swapped during the copy. A failed read gives 0,
    // which cannot match the non-zero pointer either.
    if (!pointer || !read(pointer, club, sizeof club) || lu_word(read, root + lu_club_offset) != pointer) return false;
    if (club[256] < 1 || club[256] > 116 || club[255] > 199) return false;
    const std::uint32_t id = static_cast<std::uint32_t>(club[255]) << 8 | club[256];
    unsigned players = 0, members = 0;
    for (unsigned i = 0; i <= 10; ++i) {
        if (!slots[i].used || slots[i].text_card) continue;
        ++players;
        // The 32 bits at record + 100 end in the shirt number (the byte at + 103): the club is
        // the three bytes before it.
        if ((slots[i].club & 0xFFFFFF) == id) ++members;
    }
    // A strict majority is needed: 6 of 11 passes, 5 of 10 does not, and no player cards at all (0
    // <= 0) fails too.
    if (2 * members <= players) return false;
    // Byte 224 = 0x35 means palette 5 and stripes 3, stored below as pattern 4.
    const unsigned shirt = club[224] & 0xF, stripes = club[224] >> 4, second = club[227];
    if (shirt >= lu_palette_count || second >= lu_palette_count || stripes > 9 || !palettes.valid[shirt] ||
        !palettes.valid[second])
        return false;
    // Everything is validated by now, so a refusal never leaves some slots recoloured. Substitutes
    // and text cards get the colours too, though they had no vote.
    for (unsigned i = 0; i < lu_slot_count; ++i) {
        if (!slots[i].used) continue;
        slots[i].shirt = palettes.colour[shirt];
        slots[i].second = palettes.colour[second];
        slots[i].pattern = stripes + 1;
        slots[i].club_colours = true;
    }
    return true;
}

bool lu_load_flags(const unsigned char* archive, std::size_t size, std::uint32_t expected_crc,
                   const std::uint32_t* offsets, std::uint32_t* flags) {
    std::memset(flags, 0, sizeof(std::uint32_t) * lu_flag_pixels * lu_flag_count);
    if (!archive || !offsets || size != lu_flag_archive_size || crc32_zip(archive, size) != expected_crc) return false;
    constexpr std::size_t bitmap_size = lu_flag_header + ((lu_flag_width + 3) & ~3) * lu_flag_height;
    for (unsigned n = 0; n < lu_flag_count; ++n) {
        // Testing the offset first keeps the subtraction from wrapping. A skipped flag keeps the
        // zeros set above.
        if (offsets[n] > size || size - offsets[n] < bitmap_size) continue;
        std::uint32_t* out = flags + n * lu_flag_pixels;
        if (!flag_pixels(archive + offsets[n], out)) std::memset(out, 0, sizeof(std::uint32_t) * lu_flag_pixels);
    }
    // True means the archive was accepted, not that every flag was decoded.
    return true;
}
