// Club colours over a fake club record, the palette files, the flag archive and the
// overlay's recorded values in the build data.
#include "shim/lineup/lineup_colours.h"
#include "shim/lineup/lineup_data.h"
#include "shim/lineup/lineup_draw.h"

#include "builddata/build_data.h"
#include "shim/diag/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a palette file that is valid in every field the test below spoils: a 24-byte header, then
// 64 entries of four bytes, 280 bytes in all.
std::vector<unsigned char> palette_file(unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> f(lu_palette_file_size, 0);
    std::memcpy(f.data(), "RIFF", 4);
    // The RIFF length leaves out the first eight bytes, so 280 - 8 = 272, stored low byte first as
    // 0x10, 0x01.
    f[4] = 272 & 0xFF, f[5] = 272 >> 8;
    std::memcpy(f.data() + 8, "PAL data", 8);
    // The chunk holds four bytes of version and entry count plus 64 * 4 bytes of entries.
    f[16] = 4, f[17] = 1;      // 260
    f[20] = 0, f[21] = 3;      // version 0x300
    f[22] = 64;                // entries
    // Entry 6 starts at 24 + 6 * 4 = 48.
    f[48] = r, f[49] = g, f[50] = b;
    return f;
}

TEST(LineupPalette, EntrySixOfAValidFileAndEveryFaultRefused) {
    std::uint32_t colour = 0;
    const auto good = palette_file(0x12, 0x34, 0x56);
    ASSERT_TRUE(lu_palette_colour(good.data(), good.size(), colour));
    EXPECT_EQ(colour, 0x123456u);
    struct Case {
        const char* what;
        std::size_t at;
        unsigned char value;
    };
    // Each fault replaces a single byte. The chunk length 260 is 0x0104, so a 3 at offset 16 makes
    // it 0x0103 = 259; the version's low byte at offset 20 turns 0x300 into 0x301.
    const Case faults[] = {{"RIFX", 3, 'X'}, {"form type", 11, '_'}, {"chunk name", 15, 'A'},
                           {"chunk of 259", 16, 3},   {"version 0x301", 20, 1}, {"63 entries", 22, 63}};
    for (const Case& c : faults) {
        auto f = good;
        f[c.at] = c.value;
        EXPECT_FALSE(lu_palette_colour(f.data(), f.size(), colour)) << c.what;
    }
    EXPECT_FALSE(lu_palette_colour(good.data(), good.size() - 1, colour)) << "279 bytes";
    auto longer = good;
    longer.push_back(0);
    EXPECT_FALSE(lu_palette_colour(longer.data(), longer.size(), colour)) << "281 bytes";
}

// Game memory: the line-up root with its club record pointer, and the club record.
std::map<std::uint32_t, std::vector<unsigned char>> memory;
// Called with the address before each fake read, so that a test can change the memory between two
// reads of the code under test.
std::function<void(std::uint32_t)> on_read;
// upper_bound finds the first block that starts after the address, and the block before it is the
// only one that can hold it. For root + 4 it finds club and steps back to root, offset 4. A read
// that runs over the end of its block fails as a whole and leaves out untouched.
bool fake_read(std::uint32_t address, void* out, std::size_t size) {
    if (on_read) on_read(address);
    auto it = memory.upper_bound(address);
    if (it == memory.begin()) return false;
    --it;
    if (address - it->first + size > it->second.size()) return false;
    std::memcpy(out, it->second.data() + (address - it->first), size);
    return true;
}
constexpr std::uint32_t root = 0x2200000, club = 0x2400000, other_club = 0x2500000;
// The address must lie in a block that SetUp has laid out, with four bytes left in it; nothing
// here checks that.
void put32(std::uint32_t a, std::uint32_t v) {
    auto it = --memory.upper_bound(a);
    std::memcpy(it->second.data() + (a - it->first), &v, 4);
}

// SetUp builds a state in which lu_club_colours succeeds, and the tests then break one rule at a
// time. The members are public because the case table's lambdas change them from outside.
class ClubColours : public ::testing::Test {
public:
    void SetUp() override {
        memory.clear();
        on_read = nullptr;
        memory[root].assign(lu_club_offset + 4, 0);
        memory[club].assign(lu_club_size, 0);
        // The same club data as the first record, so that a switch to it shows in the pointer
        // alone.
        memory[other_club].assign(lu_club_size, 0);
        put32(root + lu_club_offset, club);
        set_club(club, 0x01, 0x02, 0x32, 7);  // club 0x0102, shirt 2, pattern 3 + 1, second 7
        set_club(other_club, 0x01, 0x02, 0x32, 7);
        // These are the two palettes the records name. Setting them again on every call lets SetUp
        // undo a case that made one invalid.
        palettes.colour[2] = 0xC00000, palettes.valid[2] = true;
        palettes.colour[7] = 0x00FF00, palettes.valid[7] = true;
        for (unsigned i = 0; i < lu_slot_count; ++i) {
            slots[i].used = true;
            slots[i].text_card = i > 10;
            // Six of eleven starters; the club field's high byte is the player's shirt number.
            slots[i].club = (i <= 5 ? 0x0102u : 99u) | (i + 1) << 24;
        }
    }
    // The memory and the hook are shared by the whole file, so neither may outlive its test.
    void TearDown() override {
        memory.clear();
        on_read = nullptr;
    }
    // The club number is stored high byte first: 1 at 255 and 2 at 256 make 0x0102. Byte 224 holds
    // two values, the shirt palette in its low nibble and the pattern in its high one.
    static void set_club(std::uint32_t at, unsigned char high, unsigned char low, unsigned char b224, unsigned char b227) {
        auto& c = memory[at];
        c[255] = high, c[256] = low, c[224] = b224, c[227] = b227;
    }
    LuPalettes palettes;
    LuSlot slots[lu_slot_count];
};

TEST_F(ClubColours, TheClubOfMostStartersGivesEverySlotItsShirt) {
    ASSERT_TRUE(lu_club_colours(fake_read, true, root, palettes, slots));
    // The slots of club 99 and the text cards get the shirt as well: the majority decides for the
    // whole line-up.
    for (const LuSlot& s : slots) {
        EXPECT_TRUE(s.club_colours);
        EXPECT_EQ(s.shirt, 0xC00000u);
        EXPECT_EQ(s.second, 0x00FF00u);
        EXPECT_EQ(s.pattern, 4u) << "the high nibble 3, plus one";
    }
}

TEST_F(ClubColours, DefaultShirtsUnlessEveryRuleHolds) {
    struct Case {
        const char* what;
        std::function<void(ClubColours&)> change;
        bool supported = true;
    };
    // The majority cases make slot 10 a text card, which leaves ten players. With slot 5 moved to
    // club 99, or slot 0 turned into 0x01010102, five of ten remain, and half is not enough. With
    // slots 0 to 4 as text cards, only slot 5 of six players is left for the club. In byte 224,
    // 0x3D means shirt palette 13 and 0xA2 pattern nibble 10.
    const Case cases[] = {
        {"colour checks failed", [](ClubColours&) {}, false},
        {"exactly half of the players", [](ClubColours& t) { t.slots[5].club = 99, t.slots[10].text_card = true; }},
        {"another club in the third byte", [](ClubColours& t) { t.slots[0].club |= 0x010000, t.slots[10].text_card = true; }},
        {"text cards do not count as players",
         [](ClubColours& t) { for (unsigned i = 0; i <= 4; ++i) t.slots[i].text_card = true; }},
        {"byte 256 zero", [](ClubColours&) { memory[club][256] = 0; }},
        {"byte 256 beyond 116", [](ClubColours&) { memory[club][256] = 117; }},
        {"byte 255 beyond 199", [](ClubColours&) { memory[club][255] = 200; }},
        {"shirt palette 13", [](ClubColours&) { memory[club][224] = 0x3D; }},
        {"pattern nibble 10", [](ClubColours&) { memory[club][224] = 0xA2; }},
        {"second palette 13", [](ClubColours&) { memory[club][227] = 13; }},
        {"shirt palette file invalid", [](ClubColours& t) { t.palettes.valid[2] = false; }},
        {"second palette file invalid", [](ClubColours& t) { t.palettes.valid[7] = false; }},
        {"no club record", [](ClubColours&) { put32(root + lu_club_offset, 0); }},
        {"club record unreadable", [](ClubColours&) { memory[club].resize(lu_club_size - 1); }},
        {"pointer changed while reading",
         [](ClubColours&) {
             // The pointer moves when the record is read from its first byte. The record itself
             // reads well, so only another look at the pointer afterwards can show the change.
             on_read = [](std::uint32_t a) {
                 if (a == club) put32(root + lu_club_offset, other_club);
             };
         }},
    };
    for (const Case& c : cases) {
        // Run again for each case: it restores the shortened record, the pointer, the slots and
        // the hook that the case before may have changed.
        SetUp();
        c.change(*this);
        EXPECT_FALSE(lu_club_colours(fake_read, c.supported, root, palettes, slots)) << c.what;
        for (const LuSlot& s : slots) {
            EXPECT_FALSE(s.club_colours) << c.what;
            // The default shirt colour, which has to be in every slot after a refusal.
            EXPECT_EQ(s.shirt, 0x2257B2u) << c.what;
        }
    }
}

// An 8-bit 17 x 13 bitmap whose pixel (x, y) (top row first) has palette index x + y * 17.
std::vector<unsigned char> flag_bitmap(bool top_down) {
    // Bitmap rows are padded to a multiple of four bytes, so 17 pixels take 20.
    std::vector<unsigned char> b(lu_flag_header + 20 * 13, 0);
    b[0] = 'B', b[1] = 'M';
    b[10] = lu_flag_header & 0xFF, b[11] = lu_flag_header >> 8;
    b[14] = 40;
    b[18] = 17;
    // A negative height marks a bitmap whose top row is stored first.
    const std::int32_t h = top_down ? -13 : 13;
    std::memcpy(&b[22], &h, 4);
    b[26] = 1, b[28] = 8;
    // The palette follows the 14-byte file header and the 40-byte info header, so it starts at 54.
    // Green falls as blue rises, so every index has a colour of its own.
    for (unsigned k = 0; k < 256; ++k) {
        b[54 + 4 * k] = static_cast<unsigned char>(k);          // blue
        b[54 + 4 * k + 1] = static_cast<unsigned char>(255 - k);  // green
        b[54 + 4 * k + 2] = 0x40;                               // red
    }
    // Bottom-up, picture row 0 goes to file row 12. The highest index is 16 + 12 * 17 = 220, which
    // still fits a byte.
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x)
            b[lu_flag_header + (top_down ? y : 12 - y) * 20 + x] = static_cast<unsigned char>(x + y * 17);
    return b;
}
// What the loader should give for a pixel, with the top byte set to 0xFF: (16, 0) has index 16 and
// so 0xFF40EF10.
std::uint32_t expected_pixel(int x, int y) {
    const unsigned k = static_cast<unsigned>(x + y * 17);
    return 0xFF400000u | (255 - k) << 8 | k;
}

TEST(LineupFlags, ArchiveOfTheRecordedSizeAndCrcGivesEveryNationsFlag) {
    std::vector<unsigned char> archive(lu_flag_archive_size, 0xAB);
    std::vector<std::uint32_t> offsets(lu_flag_count);
    const auto up = flag_bitmap(false), down = flag_bitmap(true);
    for (unsigned n = 0; n < lu_flag_count; ++n) {
        // 1400 bytes apart, so that no bitmap of lu_flag_header + 260 bytes reaches into the next
        // one.
        offsets[n] = 100 + n * 1400;
        // Even nations are stored bottom-up and odd ones top-down, so nations 0, 1 and 116 below
        // cover both.
        const auto& b = n % 2 ? down : up;
        std::memcpy(archive.data() + offsets[n], b.data(), b.size());
    }
    offsets[5] = lu_flag_archive_size - 100;   // runs past the end
    archive[offsets[6]] = 'X';                 // not a bitmap
    archive[offsets[7] + 28] = 4;              // 4-bit
    // Computed after the three faults are in place. The archive as a whole therefore passes, and
    // only the checks of the single flags can refuse nations 5 to 7.
    const std::uint32_t crc = crc32_zip(archive.data(), archive.size());
    auto flags = std::make_unique<std::uint32_t[]>(lu_flag_count * lu_flag_pixels);
    ASSERT_TRUE(lu_load_flags(archive.data(), archive.size(), crc, offsets.data(), flags.get()));
    for (unsigned n : {0u, 1u, 116u}) {
        const std::uint32_t* f = flags.get() + n * lu_flag_pixels;
        EXPECT_EQ(f[0], expected_pixel(0, 0)) << "nation " << n << ": top row first either way";
        EXPECT_EQ(f[16], expected_pixel(16, 0)) << n;
        EXPECT_EQ(f[12 * 17 + 3], expected_pixel(3, 12)) << n;
    }
    // A bad flag stays all zero and does not make the load fail.
    for (unsigned n : {5u, 6u, 7u})
        for (std::size_t k = 0; k < lu_flag_pixels; ++k) ASSERT_EQ(flags[n * lu_flag_pixels + k], 0u) << "nation " << n;

    // The buffer still holds the flags of the successful load, so the zeros below prove that a
    // refusal clears it.
    EXPECT_FALSE(lu_load_flags(archive.data(), archive.size(), crc ^ 1, offsets.data(), flags.get())) << "other CRC";
    for (std::size_t k = 0; k < lu_flag_count * lu_flag_pixels; ++k) ASSERT_EQ(flags[k], 0u) << "cleared";
    archive.push_back(0);
    // The CRC is that of the longer archive, so the size is the only reason left to refuse it.
    EXPECT_FALSE(lu_load_flags(archive.data(), archive.size(), crc32_zip(archive.data(), archive.size()),
                               offsets.data(), flags.get()))
        << "one byte too many";
}

TEST(LineupFlags, ComposeDrawsThePlayersFlagOnHisCard) {
    auto flags = std::make_unique<std::uint32_t[]>(lu_flag_count * lu_flag_pixels);
    // Marks each flag pixel with full green and no red. The blue byte carries the pixel number,
    // and the mask below ignores it. All other nations keep the zeros of make_unique.
    for (std::size_t k = 0; k < lu_flag_pixels; ++k) flags[42 * lu_flag_pixels + k] = 0xFF00FF00u | (k & 0xFF);
    std::vector<std::uint32_t> pitch(lu_pitch_rows * lu_pitch_columns), frame(lu_width * lu_height, 0x206020),
        picture(lu_width * lu_height);
    lu_pitch(pitch.data());
    LuSlot slots[lu_slot_count];
    for (unsigned i : {0u, 1u}) {
        LuSlot& s = slots[i];
        s.used = true, s.x = hd(100 + 200 * static_cast<int>(i)), s.y = hd(200), s.width = 158, s.height = 38;
        s.position = 2, s.nation = static_cast<std::uint8_t>(i ? 43 : 42);
        std::memcpy(s.name, u"Name", sizeof u"Name");
    }
    auto figures = std::make_unique<LuFigureCache>();
    lu_compose(frame.data(), picture.data(), slots, pitch.data(), *figures, nullptr, nullptr, flags.get());
    int found = 0;
    // The count must match exactly: a flag that was scaled, cut off or partly covered would give
    // another number.
    for (int y = slots[0].y; y < slots[0].y + slots[0].height; ++y)
        for (int x = slots[0].x; x < slots[0].x + slots[0].width; ++x)
            found += (picture[y * lu_width + x] & 0xFFFF00) == 0x00FF00;
    EXPECT_EQ(found, static_cast<int>(lu_flag_pixels)) << "the whole flag, inside the card";
    // Nation 43's flag is all zero, and such pixels must leave no trace of the marker colour on
    // the card.
    for (int y = slots[1].y; y < slots[1].y + slots[1].height; ++y)
        for (int x = slots[1].x; x < slots[1].x + slots[1].width; ++x)
            ASSERT_NE(picture[y * lu_width + x] & 0xFFFF00, 0x00FF00u) << "nation 43 has no flag";
}

TEST(LineupBuildData, RegionsFlagArchiveAndOffsets) {
    auto hex = [](std::uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%x", v);
        return std::string(b);
    };
    // Writes a table with CRCs that count up from 0x1000 in the order of the places: the six
    // checks get 0x1000 to 0x1005, the colours go on from 0x1006. Its parameters leave out one
    // check, shorten the list of flags or change the archive size.
    auto text = [&](bool drop_check, unsigned flags, const char* archive_size = "1652558") {
        std::string t = "# the overlay's values\n";
        std::uint32_t crc = 0x1000;
        for (const LuRegionPlace& p : lu_check_places)
            if (!drop_check || p.address != 0x707699)
                t += "region\tlineup\t" + hex(p.address) + "\t" + std::to_string(p.length) + "\t" + hex(crc++) + "\n";
        for (const LuRegionPlace& p : lu_colour_places)
            t += "region\tcolours\t" + hex(p.address) + "\t" + std::to_string(p.length) + "\t" + hex(crc++) + "\n";
        // If the length were ignored, this row could replace the CRC 0x1000 of checks[0].
        t += "region\tlineup\t81e734\t65\tdead\n";  // another length: not the region
        t += "flag_archive\t" + std::string(archive_size) + "\tc0ffee\n";
        for (unsigned n = 0; n < flags; ++n)
            t += "flag\t" + std::to_string(n) + "\t" + std::to_string(0x400 + n * 0x500) + "\n";
        return t;
    };
    const auto table_of = [](const std::string& s) {
        return build_data::Table{"lineup_build", build_data::parseRows(s)};
    };
    {
        const std::string s = text(false, lu_flag_count);
        const build_data::Table t = table_of(s);
        const LuBuildData d = lu_build_data(&t);
        ASSERT_EQ(d.check_count, lu_check_count);
        EXPECT_EQ(d.checks[0].address, 0x81E734u);
        EXPECT_EQ(d.checks[0].length, 64u);
        EXPECT_EQ(d.checks[0].crc, 0x1000u);
        EXPECT_EQ(d.checks[5].crc, 0x1005u);
        ASSERT_EQ(d.colour_count, lu_colour_count);
        // The same address as a decimal number; the table's text has it in hex as 50a3ee.
        EXPECT_EQ(d.colours[0].address, 5284846u);
        EXPECT_EQ(d.colours[3].crc, 0x1009u);
        EXPECT_TRUE(d.flags);
        EXPECT_EQ(d.flag_crc, 0xC0FFEEu);
        EXPECT_EQ(d.flag_offsets[116], 0x400u + 116 * 0x500);
    }
    {
        // Two faults in one table show that the groups are judged apart: the checks and the flags
        // drop out, the colours stay complete.
        const std::string s = text(true, lu_flag_count - 1);
        const build_data::Table t = table_of(s);
        const LuBuildData d = lu_build_data(&t);
        EXPECT_EQ(d.check_count, 0u) << "one region not recorded: the checks never pass";
        EXPECT_EQ(d.colour_count, lu_colour_count);
        EXPECT_FALSE(d.flags) << "116 offsets";
    }
    {
        const std::string s = text(false, lu_flag_count, "1652559");
        const build_data::Table t = table_of(s);
        EXPECT_FALSE(lu_build_data(&t).flags) << "an archive of another size";
    }
    // Without a table nothing counts as recorded, and the call must cope with the null pointer.
    const LuBuildData none = lu_build_data(nullptr);
    EXPECT_EQ(none.check_count + none.colour_count, 0u);
    EXPECT_FALSE(none.flags);
}

}  // namespace

namespace {

// The build's own table (the test world's, or a release's) names every value the overlay needs.
TEST(LineupBuildData, TheBuildsTableRecordsEveryRegionAndFlag) {
    const LuBuildData& d = lu_recorded();
    EXPECT_EQ(d.check_count, lu_check_count);
    EXPECT_EQ(d.colour_count, lu_colour_count);
    EXPECT_TRUE(d.flags);
    // Each flag's header and its 13 rows of 20 bytes have to end inside the archive.
    for (std::uint32_t o : d.flag_offsets) EXPECT_LE(o + lu_flag_header + 20 * 13, lu_flag_archive_size);
}

}  // namespace
