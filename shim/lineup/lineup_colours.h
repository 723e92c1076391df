#pragma once
// The club's shirt colours and the nations' flags the line-up overlay draws: the palette
// files, the club record of the line-up screen, and the flag archive. Platform-free: files
// arrive as bytes the caller read, the game's memory through the caller's reader.
#include "shim/lineup/lineup_core.h"

#include <cstddef>
#include <cstdint>

// The palette files "Palette\pal%02u_viper.pal", numbers 00..12.
inline constexpr unsigned lu_palette_count = 13;
inline constexpr std::size_t lu_palette_file_size = 280;

// The colour of one palette file: its entry 6 as 0x00RRGGBB. False unless the bytes are a
// RIFF "PAL " file of 280 bytes with a 260-byte "data" chunk, version 0x300, 64 entries.
bool lu_palette_colour(const unsigned char* file, std::size_t size, std::uint32_t& colour);

struct LuPalettes {
    std::uint32_t colour[lu_palette_count] = {};
    bool valid[lu_palette_count] = {};
};

inline constexpr std::uint32_t lu_club_offset = 0x4B80;  // line-up screen: the club record pointer
inline constexpr unsigned lu_club_size = 261;

// The club colours of the line-up root: with the colour checks passed, the club record (its
// pointer read again afterwards must be unchanged) names a club id (byte 255 << 8 | byte 256,
// byte 256 1..116, byte 255 at most 199) that more than half of the starters with player
// cards carry (in the low 24 bits of their club field: its high byte is the shirt number); byte 224 gives the shirt's palette number (low nibble, at most 12) and the
// pattern (high nibble + 1, the nibble at most 9), byte 227 the second colour's palette
// number. When both palettes are valid every used slot takes the colours and true returns;
// otherwise the slots keep their default shirts.
bool lu_club_colours(lu_reader read, bool colours_supported, std::uint32_t root, const LuPalettes& palettes,
                     LuSlot* slots);

// The flag archive "Archives\flaggen.cpr": exactly this size, with the recorded CRC-32.
inline constexpr std::size_t lu_flag_archive_size = 1652558;
inline constexpr unsigned lu_flag_count = 117;
inline constexpr int lu_flag_width = 17, lu_flag_height = 13;
inline constexpr std::size_t lu_flag_pixels = lu_flag_width * lu_flag_height;
inline constexpr std::size_t lu_flag_header = 1078;  // file and info header, 256 palette entries

// Converts the archive's 117 flags (8-bit 17 x 13 BMPs at `offsets`) into opaque pixels
// (0xFF000000 | palette colour, top row first), lu_flag_pixels per nation, into `flags`.
// False, with `flags` cleared, when the archive's size or CRC-32 is not the recorded one;
// a flag that is no such bitmap or lies outside the archive stays all 0 (no flag).
bool lu_load_flags(const unsigned char* archive, std::size_t size, std::uint32_t expected_crc,
                   const std::uint32_t* offsets, std::uint32_t* flags);
