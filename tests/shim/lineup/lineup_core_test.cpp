/*
 * Checks how the line-up is read out of the game's memory, with a map of byte blocks in place of
 * that memory. The fixture lays out a complete, valid screen before each of its tests; a test then
 * alters words or cards through the put and set helpers and calls lu_root or lu_snapshot, which
 * get at the blocks through fake_read. Blocks have to exist before anything is put into them, so
 * SetUp creates them first and fills them afterwards. The last two tests do without that screen:
 * one compares code regions by CRC-32, the other counts green samples in a picture.
 */
#include "shim/lineup/lineup_core.h"

#include "shim/diag/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Fake game memory: blocks laid out at the game's addresses; a read must lie inside one.
std::map<std::uint32_t, std::vector<unsigned char>> memory;

// The candidate is the last block that starts at or below the address. The offset is 64 bits wide,
// so offset + size cannot wrap around, and a read past the block's end fails without touching out.
bool fake_read(std::uint32_t address, void* out, std::size_t size) {
    auto it = memory.upper_bound(address);
    if (it == memory.begin()) return false;
    --it;
    const std::uint64_t offset = address - it->first;
    if (offset + size > it->second.size()) return false;
    std::memcpy(out, it->second.data() + offset, size);
    return true;
}

// Like put16 and put8, expects an address inside a block that already exists; unlike fake_read it
// does not check the range.
void put32(std::uint32_t address, std::uint32_t value) {
    auto it = --memory.upper_bound(address);
    std::memcpy(it->second.data() + (address - it->first), &value, 4);
}
void put16(std::uint32_t address, std::uint16_t value) {
    auto it = --memory.upper_bound(address);
    std::memcpy(it->second.data() + (address - it->first), &value, 2);
}
void put8(std::uint32_t address, std::uint8_t value) {
    auto it = --memory.upper_bound(address);
    it->second[address - it->first] = value;
}

constexpr std::uint32_t ui_root = 0x2000000, layer = 0x2001000, screen = 0x2100000, lineup = 0x2200000;
constexpr std::uint32_t strings = 0x2300000;

std::uint32_t card(unsigned i) { return lineup + lu_cards_offset + i * lu_card_size; }

// A string as the game keeps it: its length 8 bytes before the text.
std::uint32_t string_at(unsigned n, const std::string& text) {
    // Each string has 128 bytes to itself: for n = 2 the length lies at strings + 256 and the text
    // at strings + 264. Cards store the text's address.
    const std::uint32_t text_at = strings + n * 128 + 8;
    put32(text_at - 8, static_cast<std::uint32_t>(text.size()));
    std::memcpy(memory[strings].data() + (text_at - strings), text.data(), text.size());
    return text_at;
}

void set_card(unsigned i, std::int32_t left, std::int32_t top, std::uint16_t player, std::uint16_t position,
              std::uint16_t value, const std::string& name) {
    const std::uint32_t c = card(i);
    put32(c, lu_card_class);
    put16(c + 36, static_cast<std::uint16_t>(2510 + i));
    put8(c + 67, 0x10);
    put32(c + 80, lineup);
    put32(c + 84, static_cast<std::uint32_t>(left));
    put32(c + 88, static_cast<std::uint32_t>(top));
    put32(c + 92, static_cast<std::uint32_t>(left + 99));
    put32(c + 96, static_cast<std::uint32_t>(top + 24));
    put16(c + 218, player);
    put16(c + 220, position);
    put16(c + 226, value);
    put32(c + 184, string_at(i, name));
}

void set_player(std::uint16_t id, std::uint32_t club, std::uint8_t number, std::uint8_t nation, std::uint8_t b94,
                std::uint8_t b95) {
    const std::uint32_t r = lu_player_table + id * lu_player_size;
    put16(r, id);
    put8(r + 94, b94);
    put8(r + 95, b95);
    // The 32-bit club id covers bytes 100 to 103, so the number has to be written after it. Club
    // 0x020304 and number 9 then read back as 0x09020304.
    put32(r + 100, club);
    put8(r + 103, number);
    put8(r + 105, nation);
}

const std::uint32_t face_pixels[lu_portrait_width * lu_portrait_height] = {};
const std::uint32_t* portrait_of(unsigned id) { return id == 777 ? face_pixels : nullptr; }

// The line-up screen in front, eleven starters and seven substitutes.
class LineupMemory : public ::testing::Test {
protected:
    void SetUp() override {
        memory.clear();
        memory[ui_root].assign(64, 0);
        memory[layer].assign(64, 0);
        memory[screen].assign(lu_capture_offset + 4, 0);
        memory[lineup].assign(lu_cards_offset + lu_slot_count * lu_card_size, 0);
        memory[strings].assign(lu_slot_count * 128, 0);
        memory[lu_player_table].assign(16000 * lu_player_size, 0);
        memory[lu_face_map].assign(8 * 56, 0);
        memory[lu_root_pointer].assign(4, 0);
        memory[lu_screen_pointer].assign(4, 0);
        // The chain to the front object: the root pointer leads to ui_root, its word at 8 to the
        // layer, and the layer's word at 4 to the line-up, which needs its class and a non-zero id
        // at offset 32. The mouse capture hangs on a separate screen pointer.
        put32(lu_root_pointer, ui_root);
        put32(ui_root + 8, layer);
        put32(layer + 4, lineup);
        put32(lineup, lu_screen_class);
        put32(lineup + 32, 4711);
        put32(lu_screen_pointer, screen);
        for (unsigned i = 0; i <= 10; ++i) {
            // Starters run from 7, 23, the least left and top allowed, to 407, 223. Position codes
            // after the keeper's 1 stay within 2 to 10, so no starter becomes a text card by
            // accident.
            set_card(i, 7 + 40 * static_cast<std::int32_t>(i), 23 + 20 * static_cast<std::int32_t>(i),
                     static_cast<std::uint16_t>(100 + i), static_cast<std::uint16_t>(i == 0 ? 1 : 2 + i % 9), 55,
                     "Spieler" + std::to_string(i));
            set_player(static_cast<std::uint16_t>(100 + i), 3, static_cast<std::uint8_t>(i + 1), 7, 4, 0);
        }
        // Tops run in steps of 26 from 53 for slot 11. These players get no record here, yet the
        // tests expect their slots to be used, so a substitute must not depend on one.
        for (unsigned i = 11; i < lu_slot_count; ++i)
            set_card(i, 530, 26 * static_cast<std::int32_t>(i) - 233, static_cast<std::uint16_t>(200 + i), 0, 0,
                     "Ersatz\r\n" + std::to_string(i));
    }
    void TearDown() override { memory.clear(); }
    // Some tests take several snapshots into this array, so lu_snapshot has to clear what an
    // earlier call left in a slot.
    LuSlot slots[lu_slot_count];
};

std::u16string name_of(const LuSlot& s) { return std::u16string(s.name); }

TEST_F(LineupMemory, RootNeedsTheChecksTheLineupClassAnIdAndNoCapture) {
    EXPECT_EQ(lu_root(fake_read, true), lineup);
    EXPECT_EQ(lu_root(fake_read, false), 0u) << "failed build checks";
    put32(screen + lu_capture_offset, 2512);
    EXPECT_EQ(lu_root(fake_read, true), 0u) << "a control holds the capture";
    put32(screen + lu_capture_offset, 0);
    put32(lineup + 32, 0);
    EXPECT_EQ(lu_root(fake_read, true), 0u) << "an unusable screen without id";
    put32(lineup + 32, 1);
    put32(lineup, lu_card_class);
    EXPECT_EQ(lu_root(fake_read, true), 0u) << "another screen in front";
    put32(lineup, lu_screen_class);
    put32(lu_screen_pointer, 0);
    EXPECT_EQ(lu_root(fake_read, true), 0u) << "no current screen";
    put32(lu_screen_pointer, screen);
    put32(layer + 4, 0x7000000);
    EXPECT_EQ(lu_root(fake_read, true), 0u) << "an unreadable front object";
}

TEST_F(LineupMemory, SnapshotReadsStartersAndSubstitutes) {
    // Player 103: "Name, First name", with a portrait from the face map.
    set_card(3, 127, 83, 103, 5, 123, "M\xfcller, Hans");
    set_player(103, 0x020304, 9, 42, 0x02, 0x31);
    // Bytes 94 and 95 lead to this entry: 2 picks the row of 56 bytes, and 0x31 splits into 1 for
    // the two-byte entry and 3 for the group of 14 bytes, which gives 112 + 2 + 42 = 156.
    put16(lu_face_map + 2 * 56 + 1 * 2 + 3 * 14, 777);
    ASSERT_EQ(lu_snapshot(fake_read, true, slots, portrait_of), lineup);
    for (const LuSlot& s : slots) EXPECT_TRUE(s.used);
    const LuSlot& p = slots[3];
    EXPECT_FALSE(p.text_card);
    EXPECT_EQ(name_of(p), u"M\u00fcller") << "cut at the comma, converted from code page 1252";
    EXPECT_EQ(p.x, 203);  // hd(127)
    EXPECT_EQ(p.y, 133);  // hd(83)
    // Each edge is scaled by 8 / 5 and rounded on its own: 127 gives 203.2 and 226 gives 361.6, so
    // the width is 159, where scaling 99 itself would give 158.
    EXPECT_EQ(p.width, 362 - 203);  // hd(226) - hd(127)
    EXPECT_EQ(p.height, 171 - 133);
    EXPECT_EQ(p.club, 0x09020304u) << "the record's number is the club id's high byte";
    EXPECT_EQ(p.number, 9);
    EXPECT_EQ(p.nation, 42);
    EXPECT_EQ(p.position, 5);
    EXPECT_EQ(p.value, 123);
    EXPECT_EQ(p.portrait_id, 777);
    EXPECT_EQ(p.portrait, face_pixels);
    EXPECT_EQ(slots[4].portrait_id, 0) << "bit 2 of byte 94: no portrait";
    const LuSlot& sub = slots[12];
    EXPECT_TRUE(sub.text_card) << "substitutes always show text";
    EXPECT_EQ(name_of(sub), u"Ersatz  12") << "CR and LF become spaces";
    EXPECT_EQ(sub.x, 848);  // hd(530)
}

TEST_F(LineupMemory, TextCardsAndPortraitRules) {
    set_card(5, 207, 123, 105, 11, 55, "Kein, Spieler");   // position code beyond 10
    set_card(6, 247, 143, 106, 3, 1000, "Teuer, Spieler");  // value 100.0 and more
    put16(lu_face_map + 0 * 56 + 1 * 2, 5);
    // Player 107 has the same low bits as player 109, whose entry holds 5, so bit 6 alone has to
    // keep him without a portrait.
    set_player(107, 0, 1, 0, 0, 0x41);  // bit 6 of byte 95
    set_player(108, 0, 1, 0, 0, 0x07);  // low three bits 7
    set_player(109, 0, 1, 0, 0, 0x01);  // a portrait
    ASSERT_NE(lu_snapshot(fake_read, true, slots, portrait_of), 0u);
    EXPECT_TRUE(slots[5].text_card);
    EXPECT_EQ(name_of(slots[5]), u"Kein, Spieler") << "a text card keeps its comma";
    EXPECT_TRUE(slots[6].text_card);
    EXPECT_EQ(slots[7].portrait_id, 0);
    EXPECT_EQ(slots[8].portrait_id, 0);
    EXPECT_EQ(slots[9].portrait_id, 5);
    EXPECT_EQ(slots[9].portrait, nullptr) << "no HD portrait for this id";
}

// Each case changes one control; the slot stays unused or the snapshot fails.
TEST_F(LineupMemory, ControlsThatDoNotCountAndPlacesThatFail) {
    struct Case {
        const char* what;
        unsigned slot;
        std::uint32_t offset;
        std::uint32_t value;
        int width;  // 1, 2 or 4 bytes
        bool snapshot_fails;
    };
    // The last six cases move left or top but not right or bottom, so the card's size is off as
    // well. For a starter the snapshot must fail all the same instead of leaving the slot empty,
    // so his place has to be judged whatever the size. Left may be 7 to 416, top 23 to 242.
    const Case cases[] = {
        {"another class", 2, 0, 0x827154, 4, false},
        {"another id", 2, 36, 2599, 2, false},
        {"another parent", 2, 80, 0x2222222, 4, false},
        {"flag bit 4 clear", 2, 67, 0x08, 1, false},
        {"98 wide", 2, 92, 7 + 80 + 98, 4, false},
        {"25 high", 2, 96, 63 + 25, 4, false},
        {"player id 16000", 2, 218, 16000, 2, false},
        {"the record carries another id", 2, 0xFFFFFFFF, 0, 0, false},
        {"substitute one row lower", 13, 88, 26 * 13 - 233 + 26, 4, false},
        {"substitute at left 531", 13, 84, 531, 4, false},
        {"starter at left 6", 4, 84, 6, 4, true},
        {"starter at left 417", 4, 84, 417, 4, true},
        {"starter at top 22", 4, 88, 22, 4, true},
        {"starter at top 243", 4, 88, 243, 4, true},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.width == 0) {
            put16(lu_player_table + 102 * lu_player_size, 99);
        } else {
            const std::uint32_t at = card(c.slot) + c.offset;
            if (c.width == 1) put8(at, static_cast<std::uint8_t>(c.value));
            if (c.width == 2) put16(at, static_cast<std::uint16_t>(c.value));
            if (c.width == 4) put32(at, c.value);
        }
        const std::uint32_t root = lu_snapshot(fake_read, true, slots, portrait_of);
        if (c.snapshot_fails) {
            EXPECT_EQ(root, 0u) << c.what;
            continue;
        }
        ASSERT_EQ(root, lineup) << c.what;
        for (unsigned i = 0; i < lu_slot_count; ++i) EXPECT_EQ(slots[i].used, i != c.slot) << c.what << ", slot " << i;
    }
    // The edges of the starters' field are still allowed.
    SetUp();
    set_card(4, 416, 242, 104, 4, 55, "Rand");
    EXPECT_EQ(lu_snapshot(fake_read, true, slots, portrait_of), lineup);
    EXPECT_TRUE(slots[4].used);
}

TEST_F(LineupMemory, NameLengthsOutsideOneToSixtyThreeLeaveTheSlotEmpty) {
    for (std::uint32_t length : {0u, 64u}) {
        SetUp();
        // The length sits 8 bytes before the text the card points to. 64 bytes would still fit the
        // string's 128, so the length limit has to refuse them, not a failed read.
        put32(lu_word(fake_read, card(1) + 184) - 8, length);
        ASSERT_EQ(lu_snapshot(fake_read, true, slots, portrait_of), lineup);
        EXPECT_FALSE(slots[1].used) << length;
    }
    SetUp();
    set_card(1, 47, 43, 101, 2, 55, std::string(63, 'x'));
    ASSERT_EQ(lu_snapshot(fake_read, true, slots, portrait_of), lineup);
    EXPECT_EQ(name_of(slots[1]).size(), 63u);
    // Unreadable controls fail the snapshot.
    memory[lineup].resize(lu_cards_offset + 100);
    // The shortened block still holds the screen's class and id, so the root is found; card 0 now
    // ends before its player id at 218, and that read fails.
    EXPECT_EQ(lu_snapshot(fake_read, true, slots, portrait_of), 0u);
}

TEST_F(LineupMemory, BuildChecksCompareTheRegionsOnceAndKeepTheResult) {
    memory[0x48E400].assign(256, 0);
    for (unsigned k = 0; k < 256; ++k) put8(0x48E400 + k, static_cast<std::uint8_t>(k * 7));
    unsigned char bytes[83];
    fake_read(0x48E47B, bytes, sizeof bytes);
    LuRegion regions[] = {{0x48E47B, 83, crc32_zip(bytes, sizeof bytes)}};
    LuChecks checks;
    // The regions are compared and the result is kept even when the module did not verify, so the
    // next call can succeed without comparing again.
    EXPECT_FALSE(lu_supported(checks, false, fake_read, regions, 1)) << "keyboard module did not verify";
    EXPECT_EQ(checks.state, LuChecks::passed);
    EXPECT_TRUE(lu_supported(checks, true, fake_read, regions, 1));
    put8(0x48E47B, 1);
    EXPECT_TRUE(lu_supported(checks, true, fake_read, regions, 1)) << "computed once";
    LuChecks changed;
    EXPECT_FALSE(lu_supported(changed, true, fake_read, regions, 1));
    // A region that cannot be read counts as a mismatch (512 bytes asked for, 133 left in the
    // block), and an empty list must not pass either.
    LuChecks unreadable, none;
    LuRegion beyond[] = {{0x48E47B, 0x200, 0}};
    EXPECT_FALSE(lu_supported(unreadable, true, fake_read, beyond, 1));
    EXPECT_FALSE(lu_supported(none, true, fake_read, regions, 0));
}

TEST(LineupPitchVisible, MoreThan149Of325SamplesMustBeGreen) {
    std::vector<std::uint32_t> frame(lu_width * lu_height, 0x406080);
    // The samples form 25 columns, 32 apart, by 13 rows, 30 apart, which makes 325. They are
    // painted row by row until the given count is reached.
    auto paint = [&](unsigned samples, std::uint32_t colour) {
        unsigned n = 0;
        for (int y = 55; y <= 415 && n < samples; y += 30)
            for (int x = 35; x <= 803 && n < samples; x += 32, ++n) frame[y * lu_width + x] = colour;
    };
    paint(149, 0x103F10 + 0x002F00);  // green 0x6E, blue 0x10
    EXPECT_FALSE(lu_pitch_visible(frame.data()));
    paint(150, 0x106E10);
    EXPECT_TRUE(lu_pitch_visible(frame.data()));
    // Green 0x5B is 91 and blue 0x2E is 46. A difference of 45 is not enough even with all samples
    // painted; it has to be greater.
    paint(325, 0x105B2E);  // green exactly 45 above blue
    EXPECT_FALSE(lu_pitch_visible(frame.data()));
    std::fill(frame.begin(), frame.end(), 0x00FF00);
    for (int y = 55; y <= 415; y += 30)
        for (int x = 35; x <= 803; x += 32) frame[y * lu_width + x] = 0x808080;
    EXPECT_FALSE(lu_pitch_visible(frame.data())) << "only the samples count";
}

}  // namespace
