#pragma once
// The build checks of the keyboard and grounds modules: the game's code regions each
// module proves by CRC-32 before it touches anything, and the values recorded for the
// supported build (build-data table "game_checks": check, address, length, CRC-32, hex).
#include <cstddef>
#include <cstdint>

struct NavRegion {
    std::uint32_t address;
    std::uint32_t length;
};

// Keyboard: its own regions, then the six core regions of the user-interface engine.
inline constexpr NavRegion keyboard_nav_regions[] = {
    {0x835A7C, 0x100}, {0x836124, 0x400}, {0x433949, 0x400}, {0x682B00, 0x1500}, {0x8322E4, 0x100},
    {0x790000, 0x26000}, {0x835CE8, 0x340}, {0x61E5A0, 0xB90}, {0x437A90, 0x70}, {0x434060, 0x90},
    {0x7E0D2E, 0x12},
};
inline constexpr NavRegion grounds_nav_regions[] = {
    {0x790000, 0x26000}, {0x7E0D2E, 0x12}, {0x7BA408, 0x1228}, {0x837554, 0x100},
    {0x7C2FF3, 0x25F},   {0x7C1A00, 0x78}, {0x83149C, 0xB0},
};

// The recorded CRC-32 of a region: the first row of "game_checks" with its address and
// length. False when the build data names no such region (the check then fails).
bool nav_recorded_crc(const NavRegion& region, std::uint32_t& crc);

// The first region whose CRC (computed by `crc_of`) is unreadable or differs from the
// recorded one; its address goes to `failed`. True when every region matches.
bool nav_check_regions(const NavRegion* regions, std::size_t count,
                       bool (*crc_of)(std::uint32_t address, std::size_t size, std::uint32_t& crc),
                       std::uint32_t& failed);
