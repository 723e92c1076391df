#pragma once
// The save list's time format: the two places in the game's code where the list of saved
// games formats a time (`push 0x0A`, the flags no seconds and 24-hour clock, at bytes 18
// and 19 of each checked 76-byte region).
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t save_list_region_length = 76;
inline constexpr std::size_t save_list_flags_byte = 19;
inline constexpr std::uint8_t save_list_old_flags = 0x0A;
inline constexpr std::uint8_t save_list_new_flags = 0x0E;  // also no AM/PM marker

// The region's address of site 0 or 1 (from the build data), 0 for any other site.
std::uint32_t save_list_time_address(int site);
// 1 when `bytes` is the site's region of the supported build: 76 bytes, 0x6A 0x0A at bytes
// 18 and 19, and the recorded CRC-32.
int save_list_time_signature(int site, const std::uint8_t* bytes, std::size_t length);
