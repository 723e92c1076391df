#pragma once
// The synthetic game program: a well-formed PE32 image laid out so that virtual address
// = 0x400000 + file offset over the whole file (headers in the first page, one large
// section whose raw offset equals its RVA), with the PE header at 0x130 so that the image
// checksum sits at file offset 392, as the real program has it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testworld {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kImageBase = 0x400000;
inline constexpr std::uint32_t kPeHeaderOffset = 0x130;
inline constexpr std::size_t kChecksumOffset = kPeHeaderOffset + 4 + 20 + 64;  // 392
// The game's globals reach this address; the loader provides them as zeroed memory
// beyond the end of the file.
inline constexpr std::uint32_t kImageEnd = 0x1C6C000;

// Bytes the real program carries at fixed offsets and that the launcher checks before it
// patches a launch copy. Written as given; their table is also written as build data.
struct BytePattern {
    std::string name;
    std::uint32_t offset;
    Bytes required;  // bytes the file holds
    Bytes written;   // bytes the launch copy gets there (empty: only checked)
};
const std::vector<BytePattern>& launchPatterns();
// Where the program's installer registers the game: the value "InstalledTo" (its name is
// the text at kInstalledToOffset) under HKEY_LOCAL_MACHINE\kInstallerKey holds the
// installation folder. The unpatched program reads it at its start.
inline constexpr const char* kInstallerKey = "Software\\RASENKO 3";
inline constexpr std::uint32_t kInstalledToOffset = 0x476BC0;
// Filler the world reserves for Balancing: the byte patches of every Balancing build
// lie in [start, end) (file offsets), so no other world data may go there.
inline constexpr std::uint32_t kBalancingRegionStart = 0x120000;
inline constexpr std::uint32_t kBalancingRegionEnd = 0x1A0000;
// The loader maps the program's one section up to this RVA; sections a build appends
// follow it.
inline constexpr std::uint32_t kSectionEndRva = kImageEnd - kImageBase;
inline constexpr std::size_t kSectionTableOffset = kPeHeaderOffset + 4 + 20 + 0xE0;

// Inclusive size range in which a program is accepted for the launch copy.
inline constexpr std::uint32_t kLaunchSizeMin = 4980803;
inline constexpr std::uint32_t kLaunchSizeMax = 5021696;

// The standard PE image checksum: 16-bit little-endian word sum with end-around carry,
// skipping the checksum field, a trailing odd byte as a word with high byte 0, plus the
// file length.
std::uint32_t peChecksum(const Bytes& file);
void storePeChecksum(Bytes& file);

// A game program of exactly `size` bytes: headers, entry stub, launch patterns, and
// deterministic filler from `fillSeed` everywhere else (reserved for the byte regions
// that later parts of the world define). The checksum is correct.
Bytes gameImage(std::size_t size, std::uint64_t fillSeed, std::uint32_t timeStamp);

// A small PE32 program of exactly `size` bytes (at least 4 KiB, a multiple of 512): headers
// in the first 512 bytes and one section with filler from (seed, label) up to the end, so
// that its program image ends exactly at the end of the file. Stands for an older launcher
// program, behind whose image a local HD pack may be carried.
Bytes plainProgramImage(std::uint64_t seed, const std::string& label, std::size_t size);

// What an installer of a rule-changing mod leaves as "rasenko3.exe": the same image with
// some filler bytes changed (so size and headers stay plausible, the digest does not).
Bytes handPatchedImage(const Bytes& original, std::uint64_t seed);

}  // namespace testworld
