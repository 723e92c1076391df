#pragma once
// The Bundesliga module D6.1 in the test world: the module data that turns the world's GOG
// 1.40 program into its D6.1 form (program records, then the three season templates), its
// zlib stream and package bodies (r3tool signs them), the community's raw data archive
// "RF-Rohfile 2026/27" with the 877 files of "Data.g4", the banner program "R3_25-26.exe"
// with its 518 banner blocks and its unpacked folder, the programs D6.1 makes with and
// without Balancing, the build-data tables that describe exactly these files, and a twin
// for every refusal (listed in the world's "d61/twins.tsv").
#include "testworld/gen/pe_image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testworld {

// Fixed sizes of the module's parts.
inline constexpr std::size_t kD61ModuleDataSize = 25829;  // inflated module data
inline constexpr std::size_t kD61ZlibSize = 7332;         // its zlib stream in the package
inline constexpr std::size_t kD61RawArchiveSize = 2790668;
inline constexpr std::size_t kD61BannerProgramSize = 7329271;
inline constexpr std::uint32_t kD61BalancedEnd = 5021696;  // 0x4CA000
inline constexpr std::uint32_t kD61PlainEnd = 4997120;     // 0x4C4000
inline constexpr std::uint32_t kD61SectionOffset = 0x4C8000;
inline constexpr std::uint32_t kD61SectionSize = 0x2000;
inline constexpr std::uint32_t kD61Shift = 0x6000;
// Filler of the program reserved for D6.1's code records (above every object and table
// the shim reads; below the program's end).
inline constexpr std::uint32_t kD61CodeRegion = 0x4B0000;
inline constexpr std::size_t kD61ByteEdits = 174;

// Module data variants: "good" and the twins the launcher refuses ("overlap", "past-end",
// "ends-early", "left-over", "template-short"). Every variant is at most 25,829 bytes.
Bytes d61ModuleData(const Bytes& gogProgram, std::uint64_t seed, const std::string& variant);
std::vector<std::string> d61ModuleDataVariants();

// A zlib stream (RFC 1950) of `data` that is exactly `size` bytes long: a stored block of
// the data's start followed by raw deflate of the rest, split where the sum comes out.
// Throws when no split gives that size.
Bytes zlibOfExactSize(const Bytes& data, std::size_t size);
// Raw deflate (RFC 1951) of exactly `size` bytes, made the same way.
Bytes rawDeflateOfExactSize(const Bytes& data, std::size_t size);

// The body of the module package after its signature: "R3MOD1", kind, from, to, expiry,
// count 1, the data length and the data, then `trailing` bytes (0 for a good package).
Bytes d61PackageBody(const std::string& kind, const std::string& from, const std::string& to, std::uint32_t expiry,
                     const Bytes& zlibData, std::size_t trailing = 0);

// What the world writes for D6.1.
struct D61File {
    std::string path;  // below the world's folder
    std::shared_ptr<const Bytes> bytes;
    std::string standsFor;
};
struct D61World {
    std::vector<D61File> files;
    std::map<std::string, std::string> tables;  // d61, d61_data, d61_banners, d61_byte_edits, d61_regions
    std::string r1;                             // SHA-256 of the older D6.1 program (reference digest d61_exe)
};
// `header(what)` gives a table's comment lines.
D61World d61World(const Bytes& gogProgram, std::uint64_t seed, const std::function<std::string(const std::string&)>& header);

// The program D6.1 makes from `program` (the GOG 1.40 program, or it with Balancing when
// `balanced`): module records, byte edits without Balancing, PE checksum. Used by the
// world and by tests that need a combination the world does not write.
Bytes d61Program(const Bytes& program, bool balanced, const Bytes& moduleData);

}  // namespace testworld
