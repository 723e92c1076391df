// The line-up screen's side of the test world: the table lineup_build holds what both
// editions' programs and the game folder's files really carry (regions, the flag archive
// and where each flag lies in it), and the palette files have the layout the overlay reads.
#include "testworld/gen/lineup_build.h"
#include "testworld/gen/world.h"
#include "testworld/standin/lineup_layout.h"

#include "builddata/build_data.h"
#include "shim/diag/crc32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace testworld;

namespace {

// Built on first use and kept until the program ends, so the pointers that file hands out stay
// valid through all tests.
const World& world() {
    static const World w = buildWorld(Options{});
    return w;
}

// Null when no entry with that path carries bytes; the tests assert on it before reading.
const Bytes* file(const std::string& path) {
    for (const Entry& e : world().entries)
        if (e.path == path && e.bytes) return e.bytes.get();
    return nullptr;
}

// Little-endian and without a bounds check, so the caller makes sure of the size first. The top
// byte is cast before its shift because, as an int, a value from 0x80 up would reach the sign bit.
// Bytes 36 04 00 00 (hex) give 0x436, which is 1078.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
// strtoul needs a terminated string, which a string_view does not promise, hence the copy. Text
// that is no number gives 0.
std::uint32_t hex(std::string_view s) { return static_cast<std::uint32_t>(std::strtoul(std::string(s).c_str(), nullptr, 16)); }
std::uint32_t dec(std::string_view s) { return static_cast<std::uint32_t>(std::strtoul(std::string(s).c_str(), nullptr, 10)); }

}  // namespace

TEST(LineupWorld, RegionsOfTheTableAreWhatBothProgramsCarry) {
    const std::vector<build_data::Row> rows = build_data::parseRows(world().tables.at("lineup_build"));
    unsigned regions = 0;
    for (const build_data::Row& row : rows) {
        if (row.fields.empty() || row.fields[0] != "region") continue;
        ASSERT_EQ(row.fields.size(), 5u);
        ++regions;
        const std::uint32_t address = hex(row.fields[2]), length = dec(row.fields[3]), crc = hex(row.fields[4]);
        for (const char* program : {"exe-gog", "exe-cd"}) {
            const Bytes& image = *world().parts.at(program);
            // Taking kImageBase off the address gives the index into the image. This has to stop
            // the test first, as the checksum reads `length` bytes from there.
            ASSERT_LE(address - kImageBase + length, image.size());
            EXPECT_EQ(crc32_zip(&image[address - kImageBase], length), crc) << program << " at " << row.fields[2];
        }
    }
    // Without the count, a table that had lost its region rows would pass the loop unnoticed.
    EXPECT_EQ(regions, sizeof standin_lineup::kRegions / sizeof standin_lineup::kRegions[0]);
}

TEST(LineupWorld, EveryFlagLiesWhereTheTableSaysWholeAndUnoverlapped) {
    const Bytes* archive = file("scene/Archives/flaggen.cpr");
    ASSERT_NE(archive, nullptr);
    const std::vector<build_data::Row> rows = build_data::parseRows(world().tables.at("lineup_build"));
    unsigned flags = 0;
    for (const build_data::Row& row : rows) {
        if (row.fields[0] == "flag_archive") {
            EXPECT_EQ(dec(row.fields[1]), archive->size());
            EXPECT_EQ(hex(row.fields[2]), crc32_zip(archive->data(), archive->size()));
        }
        if (row.fields[0] != "flag") continue;
        const unsigned nation = dec(row.fields[1]);
        const std::uint32_t at = dec(row.fields[2]);
        // Flag rows must run 0, 1, 2 and on, without gaps or repeats.
        EXPECT_EQ(nation, flags++);
        // One flag is a bitmap of 1338 bytes: 54 of headers and 256 palette entries of 4 make
        // 1078, then come 13 rows of 20. A row is 17 one-byte pixels padded to a multiple of 4.
        // The reads below depend on this bound.
        ASSERT_LE(at + 1078 + 20 * 13, archive->size());
        const Bytes& a = *archive;
        EXPECT_EQ(a[at], 'B');
        EXPECT_EQ(a[at + 1], 'M');
        EXPECT_EQ(u32(a, at + 10), 1078u);
        EXPECT_EQ(u32(a, at + 18), 17u);
        EXPECT_EQ(u32(a, at + 22), 13u);
        EXPECT_EQ(u16(a, at + 28), 8u);
        // Decoded (bottom-up rows of 20 bytes, palette blue-green-red) it is the nation's flag;
        // a flag written over another one's bytes would show here.
        const std::vector<std::uint32_t> want = flagPixels(nation);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 17; ++x) {
                // The file's last row is the top of the picture, so y = 0 reads from 12 * 20 = 240
                // bytes into the pixels.
                const std::uint8_t index = a[at + 1078 + (12 - y) * 20 + x];
                const std::size_t e = at + 54 + 4u * index;
                // Palette bytes 10 20 30 (hex) become 0xFF302010; the entry's fourth byte is
                // ignored.
                const std::uint32_t got = 0xFF000000u | a[e + 2] << 16 | a[e + 1] << 8 | a[e];
                ASSERT_EQ(got, want[y * 17 + x]) << "flag " << nation << " at " << x << "," << y;
            }
    }
    EXPECT_EQ(flags, 117u);
}

TEST(LineupWorld, PaletteFilesCarryTheClubColoursAtEntrySix) {
    for (unsigned n = 0; n < standin_lineup::kPalettes; ++n) {
        char path[64];
        std::snprintf(path, sizeof path, "scene/Palette/pal%02u_viper.pal", n);
        const Bytes* p = file(path);
        ASSERT_NE(p, nullptr) << path;
        // 24 bytes of headers and 64 entries of 4. Stopping on another size keeps the fixed
        // offsets below in range.
        ASSERT_EQ(p->size(), 280u);
        // Bytes 4 to 7, the RIFF length, are left out of the comparison.
        EXPECT_EQ(std::string(p->begin(), p->begin() + 4) + std::string(p->begin() + 8, p->begin() + 16), "RIFFPAL data");
        // The data chunk's length: 2 bytes of version, 2 of entry count and 256 of entries.
        EXPECT_EQ(u32(*p, 16), 260u);
        EXPECT_EQ(u16(*p, 20), 0x300u);
        EXPECT_EQ(u16(*p, 22), 64u);
        // Entry 6 starts at 24 + 6 * 4 = 48 and is stored red, green, blue; its fourth byte is not
        // compared.
        EXPECT_EQ(static_cast<std::uint32_t>((*p)[48] << 16 | (*p)[49] << 8 | (*p)[50]), standin_lineup::kPaletteColours[n])
            << path;
    }
}
