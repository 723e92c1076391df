#pragma once
// Fake game memory with the game's line-up screen in front: the UI root and its layers, the
// line-up screen with 11 starters in a 4-4-2 and 7 substitutes, their player records, the
// club record, and the code regions the build checks and the club colours prove, with their
// CRC-32s in `build`. Reads go through `fake_read` (a test passes it to
// game_memory_set_reader).
#include "shim/diag/crc32.h"
#include "shim/lineup/lineup_colours.h"
#include "shim/lineup/lineup_core.h"
#include "shim/lineup/lineup_data.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace lineup_fake {

using u32 = std::uint32_t;

inline std::map<u32, std::vector<unsigned char>> memory;

inline bool fake_read(u32 address, void* out, std::size_t size) {
    auto it = memory.upper_bound(address);
    if (it == memory.begin()) return false;
    --it;
    const std::uint64_t offset = address - it->first;
    if (offset + size > it->second.size()) return false;
    std::memcpy(out, it->second.data() + offset, size);
    return true;
}
// The bytes behind `address` in this process, or null when no block holds all `size` of them.
inline const unsigned char* host_of(u32 address, std::size_t size) {
    auto it = memory.upper_bound(address);
    if (it == memory.begin()) return nullptr;
    --it;
    const std::uint64_t offset = address - it->first;
    return offset + size <= it->second.size() ? it->second.data() + offset : nullptr;
}

template <class T>
void put(u32 address, T value) {
    auto it = --memory.upper_bound(address);
    std::memcpy(it->second.data() + (address - it->first), &value, sizeof value);
}

constexpr u32 ui_root = 0x2000000, front_layer = 0x2001000, under_layer = 0x2002000, screen = 0x2100000;
constexpr u32 lineup = 0x2200000, other_screen = 0x2280000, strings = 0x2300000, popup = 0x2380000;
constexpr u32 club = 0x2400000;
constexpr u32 popup_class = 0x827154;

inline u32 card(unsigned i) { return lineup + lu_cards_offset + i * lu_card_size; }

// A 4-4-2 as the game lays it out.
constexpr int places[11][2] = {{211, 218}, {40, 160}, {150, 160}, {270, 160}, {380, 160}, {40, 95},
                               {150, 95},  {270, 95}, {380, 95},  {150, 30},  {270, 30}};

inline void set_name(unsigned i, const std::string& name) {
    const u32 text = strings + i * 128 + 8;
    put<u32>(text - 8, static_cast<u32>(name.size()));
    std::memcpy(memory[strings].data() + (text - strings), name.data(), name.size());
    put<u32>(card(i) + 184, text);
}

inline void set_card(unsigned i, std::int32_t left, std::int32_t top, std::uint16_t player, std::uint16_t position,
              const std::string& name) {
    const u32 c = card(i);
    put<u32>(c, lu_card_class);
    put<std::uint16_t>(c + 36, static_cast<std::uint16_t>(2510 + i));
    put<std::uint8_t>(c + 67, 0x10);
    put<u32>(c + 80, lineup);
    put<std::int32_t>(c + 84, left);
    put<std::int32_t>(c + 88, top);
    put<std::int32_t>(c + 92, left + 99);
    put<std::int32_t>(c + 96, top + 24);
    put<std::uint16_t>(c + 218, player);
    put<std::uint16_t>(c + 220, position);
    put<std::uint16_t>(c + 226, 75);
    set_name(i, name);
    const u32 r = lu_player_table + player * lu_player_size;
    put<std::uint16_t>(r, player);
    put<std::uint8_t>(r + 94, 4);  // no portrait
    put<u32>(r + 100, 0x0105);
    put<std::uint8_t>(r + 103, static_cast<std::uint8_t>(i + 1));
    put<std::uint8_t>(r + 105, 3);
}

// The front screen of the UI root (and of the layer under it).
inline void set_front(u32 object) {
    put<u32>(front_layer + 4, object);
}

inline LuBuildData build;
inline bool keyboard_verified() { return true; }

inline void lay_out_game() {
    memory.clear();
    memory[ui_root].assign(64, 0);
    memory[front_layer].assign(64, 0);
    memory[under_layer].assign(64, 0);
    memory[screen].assign(lu_capture_offset + 4, 0);
    memory[lineup].assign(0x4B84, 0);
    memory[other_screen].assign(64, 0);
    memory[strings].assign(lu_slot_count * 128, 0);
    memory[popup].assign(128, 0);
    memory[club].assign(lu_club_size, 0);
    memory[lu_player_table].assign(16000 * lu_player_size, 0);
    memory[lu_face_map].assign(8 * 56, 0);
    memory[lu_root_pointer].assign(4, 0);
    memory[lu_screen_pointer].assign(4, 0);
    put<u32>(lu_root_pointer, ui_root);
    put<u32>(ui_root + 4, under_layer);
    put<u32>(ui_root + 8, front_layer);
    put<u32>(under_layer + 8, under_layer + 32);
    put<u32>(under_layer + 36, lineup);  // the layer under the front one shows the line-up
    set_front(lineup);
    put<u32>(lineup, lu_screen_class);
    put<u32>(lineup + 32, 4711);
    put<u32>(other_screen, 0x818E3C);
    put<u32>(other_screen + 32, 12);
    put<u32>(lu_screen_pointer, screen);
    for (unsigned i = 0; i <= 10; ++i)
        set_card(i, places[i][0], places[i][1], static_cast<std::uint16_t>(100 + i),
                 static_cast<std::uint16_t>(i == 0 ? 1 : 1 + i % 10), "Spieler" + std::to_string(i));
    for (unsigned i = 11; i < lu_slot_count; ++i)
        set_card(i, 530, 26 * static_cast<std::int32_t>(i) - 233, static_cast<std::uint16_t>(200 + i), 0,
                 "Ersatz " + std::to_string(i));
    // The club: 0x0105, shirt palette 2 with pattern 2 + 1, second colour palette 4.
    put<u32>(lineup + 0x4B80, club);
    memory[club][255] = 0x01, memory[club][256] = 0x05, memory[club][224] = 0x22, memory[club][227] = 4;
    // The code regions the build checks and the club colours prove.
    build = LuBuildData{};
    for (std::size_t k = 0; k < lu_check_count; ++k) {
        const LuRegionPlace p = lu_check_places[k];
        auto& bytes = memory[p.address];
        if (bytes.size() < p.length) bytes.resize(p.length, static_cast<unsigned char>(0x40 + k));
        build.checks[k] = {p.address, p.length, crc32_zip(bytes.data(), p.length)};
    }
    build.check_count = lu_check_count;
    for (std::size_t k = 0; k < lu_colour_count; ++k) {
        const LuRegionPlace p = lu_colour_places[k];
        memory[p.address].assign(p.length, static_cast<unsigned char>(0x60 + k));
        build.colours[k] = {p.address, p.length, crc32_zip(memory[p.address].data(), p.length)};
    }
    build.colour_count = lu_colour_count;
    // The class tables themselves lie in the first two regions: the first words stay as they are.
}

}  // namespace lineup_fake
