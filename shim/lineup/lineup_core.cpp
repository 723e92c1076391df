/*
 * Builds a checked snapshot of the game's line-up screen from memory that may change or vanish
 * while it is read. The result of lu_supported is passed on as `supported`; without it lu_root
 * reads nothing. lu_snapshot finds the root, has lu_read_slots copy and decode the cards, then
 * finds the root again before the slots may be used. Values are checked before they serve as an
 * address, length or index. lu_pitch_visible works separately, on the finished frame alone.
 */
#include "shim/lineup/lineup_core.h"

#include "shim/assets/texture_pixels.h"
#include "shim/diag/crc32.h"
#include "shim/pipeline/match_panel_core.h"

#include <cstring>

namespace {

std::uint32_t u32_at(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t u16_at(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::int32_t i32_at(const unsigned char* p) { return static_cast<std::int32_t>(u32_at(p)); }

// Reads in pieces of up to 512 bytes, each continuing the CRC of the one before; 1300 bytes go as
// 512, 512 and 276. `crc` is set only when every read succeeds.
bool region_crc(lu_reader read, const LuRegion& region, std::uint32_t& crc) {
    unsigned char buffer[512];
    std::uint32_t c = 0;
    for (std::uint32_t done = 0; done < region.length;) {
        const std::uint32_t n = region.length - done < sizeof buffer ? region.length - done : sizeof buffer;
        if (!read(region.address + done, buffer, n)) return false;
        c = crc32_zip(buffer, n, c);
        done += n;
    }
    crc = c;
    return true;
}

// The card's string: its length (1..63) stands 8 bytes before it. One read takes the
// length with the longest text; near the end of readable memory two exact reads do.
bool card_string(lu_reader read, std::uint32_t pointer, char* out, std::uint32_t& length) {
    // Keeps pointer - 8 from wrapping round to the top of the address space.
    if (pointer < 8) return false;
    unsigned char block[8 + 63];
    if (read(pointer - 8, block, sizeof block)) {
        length = u32_at(block);
        // The text is copied without a terminator, so callers must go by `length`; `out` needs
        // room for 63 bytes.
        if (length < 1 || length > 63) return false;
        std::memcpy(out, block + 8, length);
        return true;
    }
    if (!read(pointer - 8, &length, 4) || length < 1 || length > 63) return false;
    return read(pointer, out, length);
}

// The face map's entries a player record can name, read once per snapshot when it can be.
struct FaceMap {
    // Covers the largest offset three-bit fields can form, 392 + 12 + 98 = 502, plus the two bytes
    // of that entry. The tests in read_slot keep real offsets at 222 or less.
    static constexpr unsigned size = 7 * 56 + 6 * 2 + 7 * 14 + 2;
    unsigned char bytes[size];
    int state = 0;  // 0 not read, 1 read whole, -1 entry by entry
    bool entry(lu_reader read, unsigned offset, std::uint16_t& face) {
        // The whole-map read is tried once; if it fails, each entry is read alone, so an
        // unreadable part costs only the portraits that need it.
        if (state == 0) state = read(lu_face_map, bytes, size) ? 1 : -1;
        if (state < 0) return read(lu_face_map + offset, &face, 2);
        face = u16_at(bytes + offset);
        return true;
    }
};

// One control's slot; false when the whole snapshot fails.
bool read_slot(lu_reader read, std::uint32_t root, unsigned i, const unsigned char* c, LuSlot& slot,
               lu_portrait_lookup portraits, FaceMap& faces) {
    // Clearing first makes every early `return true` below mean "slot unused, carry on"; only
    // `return false` gives up the whole snapshot.
    slot = LuSlot{};
    if (u32_at(c) != lu_card_class || u16_at(c + 36) != 2510 + i || u32_at(c + 80) != root || !(c[67] & 0x10))
        return true;
    const std::int32_t left = i32_at(c + 84), top = i32_at(c + 88), right = i32_at(c + 92), bottom = i32_at(c + 96);
    const bool starter = i <= 10;
    if (starter) {
        // A starter elsewhere means the screen is not laid out as the overlay draws it.
        if (left < 7 || left > 416 || top < 23 || top > 242) return false;
    } else if (left != 530 || top != 26 * static_cast<std::int32_t>(i) - 233) {
        // Substitutes stand 26 apart in one column: control 11 at top 53, control 17 at 209. One
        // found elsewhere is merely skipped, unlike a misplaced starter.
        return true;
    }
    const std::uint16_t player = u16_at(c + 218), position = u16_at(c + 220), value = u16_at(c + 226);
    // The limit on `player` also bounds the record address computed from it below.
    if (right != left + 99 || bottom != top + 24 || player >= 16000) return true;
    char text[64];
    std::uint32_t length = 0;
    if (!card_string(read, u32_at(c + 184), text, length)) return true;

    slot.left = left;
    slot.top = top;
    slot.x = hd(left);
    slot.y = hd(top);
    // Size is the difference of two converted edges, so the right and bottom edges land exactly on
    // hd(right) and hd(bottom).
    slot.width = hd(right) - slot.x;
    slot.height = hd(bottom) - slot.y;
    slot.position = position;
    slot.value = value;
    slot.player = player;
    // Substitutes are always text cards. A starter becomes one when its position is outside 1..10
    // or its value reaches 1000; its club then stays 0.
    slot.text_card = !(starter && position >= 1 && position <= 10 && value < 1000);
    if (slot.text_card) {
        for (std::uint32_t k = 0; k < length; ++k)
            if (text[k] == '\r' || text[k] == '\n') text[k] = ' ';
    } else {
        // "Surname, First name": the card shows the surname.
        if (const void* comma = std::memchr(text, ',', length))
            length = static_cast<std::uint32_t>(static_cast<const char*>(comma) - text);
        unsigned char record[106];
        // The record must carry the id it was looked up by, otherwise the slot stays unused. 106
        // bytes reach just past the last field used, byte 105.
        if (!read(lu_player_table + player * lu_player_size, record, sizeof record) || u16_at(record) != player)
            return true;
        slot.club = u32_at(record + 100);
        slot.number = record[103];
        slot.nation = record[105];
        const unsigned b94 = record[94], b95 = record[95];
        std::uint16_t face = 0;
        // With b94 = 2 and b95 = 0x31 the offset is 2 * 56 + 1 * 2 + 3 * 14 = 156. A failed read
        // or a face of 0 only loses the portrait; the card still counts.
        if (!(b94 & 4) && !(b95 & 0x40) && (b95 & 7) != 7 &&
            faces.entry(read, (b94 & 7) * 56 + (b95 & 7) * 2 + ((b95 >> 4) & 7) * 14, face)) {
            slot.portrait_id = face;
            slot.portrait = portraits && face ? portraits(face) : nullptr;
        }
    }
    if (!cp1252_to_utf16(text, length, slot.name, sizeof slot.name / sizeof slot.name[0])) return true;
    // Set last: an unused slot may already hold a position, club or portrait, so readers must test
    // `used` first.
    slot.used = true;
    return true;
}

}  // namespace

bool lu_supported(LuChecks& checks, bool keyboard_verified, lu_reader read, const LuRegion* regions,
                  std::size_t count) {
    // The outcome is final for this `checks` object, so even one failed read keeps the answer
    // false. `keyboard_verified` is not stored and is applied anew on each call.
    if (checks.state == LuChecks::unknown) {
        bool ok = count > 0 && read;
        for (std::size_t k = 0; ok && k < count; ++k) {
            std::uint32_t crc = 0;
            ok = region_crc(read, regions[k], crc) && crc == regions[k].crc;
        }
        checks.state = ok ? LuChecks::passed : LuChecks::failed;
    }
    return keyboard_verified && checks.state == LuChecks::passed;
}

std::uint32_t lu_word(lu_reader read, std::uint32_t address) {
    std::uint32_t value = 0;
    // A failed read and a stored zero look the same, which suits pointers, where both mean there
    // is nothing to follow.
    return read(address, &value, 4) ? value : 0;
}

std::uint32_t lu_front(lu_reader read, std::uint32_t object) {
    const std::uint32_t layer = object ? lu_word(read, object + 8) : 0;
    return layer ? lu_word(read, layer + 4) : 0;
}

std::uint32_t lu_root(lu_reader read, bool supported) {
    if (!supported) return 0;
    const std::uint32_t front = lu_front(read, lu_word(read, lu_root_pointer));
    if (!front || lu_word(read, front) != lu_screen_class || !lu_word(read, front + 32)) return 0;
    const std::uint32_t screen = lu_word(read, lu_screen_pointer);
    std::uint32_t capture = 1;
    // lu_word would not do here: zero is the accepted value, so a failed read would pass as no
    // capture.
    if (!screen || !read(screen + lu_capture_offset, &capture, 4) || capture != 0) return 0;
    return front;
}

bool lu_read_slots(lu_reader read, std::uint32_t root, LuSlot* slots, lu_portrait_lookup portraits) {
    static_assert(lu_slot_count * lu_card_size == 4392);
    unsigned char cards[lu_slot_count * lu_card_size];
    // One read copies all cards together. If a later starter then fails, earlier slots are already
    // overwritten, so the slots are valid only after true.
    if (!root || !read(root + lu_cards_offset, cards, sizeof cards)) return false;
    FaceMap faces;
    for (unsigned i = 0; i < lu_slot_count; ++i)
        if (!read_slot(read, root, i, cards + i * lu_card_size, slots[i], portraits, faces)) return false;
    return true;
}

std::uint32_t lu_snapshot(lu_reader read, bool supported, LuSlot* slots, lu_portrait_lookup portraits) {
    const std::uint32_t root = lu_root(read, supported);
    if (!root || !lu_read_slots(read, root, slots, portraits)) return 0;
    // The root is looked up again because the screen may have closed, changed or gained a capture
    // during the reads.
    return lu_root(read, supported) == root ? root : 0;
}

bool lu_pitch_visible(const std::uint32_t* frame) {
    unsigned green = 0;
    // 13 rows by 25 columns give the 325 samples. Only green against blue counts: 0x00306020 has
    // 96 against 32 and passes, while white and greys differ by 0.
    for (int y = 55; y <= 415; y += 30)
        for (int x = 35; x <= 803; x += 32) {
            const std::uint32_t p = frame[y * lu_width + x];
            if (static_cast<int>((p >> 8) & 0xFF) > static_cast<int>(p & 0xFF) + 45) ++green;
        }
    return green > 149;
}
