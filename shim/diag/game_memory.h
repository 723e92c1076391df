#pragma once
// The game's own memory at the fixed addresses of the supported build: user-interface
// objects, tables and code regions. Every read goes through ReadProcessMemory on the own
// process with the exact byte count, after the range was proved readable (memory_proof.h),
// so a bad pointer fails the read instead of faulting; addresses below 0x10000 are never read.
#include <cstddef>
#include <cstdint>

// The game's main module is loaded at this address in the supported build.
inline constexpr std::uint32_t game_image_base = 0x400000;

bool game_read(std::uint32_t address, void* out, std::size_t size);
bool game_read_u32(std::uint32_t address, std::uint32_t& value);
bool game_read_u16(std::uint32_t address, std::uint16_t& value);
// CRC-32 (ZIP polynomial) of a region read whole; false when any of it cannot be read.
bool game_region_crc(std::uint32_t address, std::size_t size, std::uint32_t& crc);
// True when the process's main module is loaded at game_image_base.
bool game_at_image_base();

// Tests put a reader of their own in place of ReadProcessMemory (nullptr restores it), so
// that the rules over game memory run on memory laid out at the game's addresses.
using game_reader_fn = bool (*)(std::uint32_t address, void* out, std::size_t size);
void game_memory_set_reader(game_reader_fn reader);
