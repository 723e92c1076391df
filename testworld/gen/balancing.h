#pragma once
// Balancing in the test world: the built-in Balancing 0.5 of each edition (byte patches at
// regions the world reserves inside the program, and the shared appendix that holds the
// two added sections ".r3bal" and ".r3cnt"), the programs it makes, and the bodies of
// signed Balancing packages with their mod archives.
#include "testworld/gen/pe_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testworld {

inline constexpr std::uint32_t kBalancing05Options = 22;
inline constexpr std::uint32_t kBalancing05Always = 22;  // option value of the records every build gets
inline constexpr std::uint32_t kBalancing05ReferenceMask = 0x3FFFFF;
inline constexpr std::size_t kBalancingAppendixSize = 23509;

struct BalancingPatch {
    std::uint32_t option;  // bit of the mask, or the option count for "always"
    std::uint32_t offset;
    Bytes oldBytes, newBytes;
};

struct BalancingLayout {
    std::size_t originalSize = 0;
    std::size_t appendixPos = 0;
    std::size_t resultSize = 0;
    std::vector<BalancingPatch> patches;
};

// A 40-byte section header of initialised, readable and writable data.
Bytes sectionHeader(const char* name, std::uint32_t virtualSize, std::uint32_t rva, std::uint32_t rawSize,
                    std::uint32_t rawOffset);

// The shared appendix (the raw data of ".r3bal" followed by the start of ".r3cnt").
const Bytes& balancingAppendix();

// Balancing 0.5 for the program `original` of edition `edition` (0 GOG: 149 records,
// 1 RF/CD: 150 records): four "always" records that add the two section headers and
// grow the image, the rest one option each, inside the reserved region.
BalancingLayout balancing05Layout(const Bytes& original, int edition);

// Records of two more options (22 and 23, counted from 0) for 24-option packages.
std::vector<BalancingPatch> balancingExtraPatches(const Bytes& original);

// The program Balancing 0.5 makes with `mask` (0: the original itself).
Bytes applyBalancing05(const Bytes& original, const BalancingLayout& layout, std::uint32_t mask);

// One option row of the launcher's table (testworld/data/balancing_options.tsv).
struct BalancingOption {
    std::string key;
    std::uint32_t needs = 0;
};
std::vector<BalancingOption> balancingOptions();

// Body of a Balancing package ("R3MOD1" ...) for both editions. `optionCount` 22 or 24;
// with 24 the two extra options get their records. The appendix of each block is what
// the result holds after the original's end.
struct BalancingPackageSpec {
    std::string from = "0.5", to = "0.6";
    std::uint32_t expiry = 4102444800u;  // 2100-01-01
    std::uint32_t optionCount = 22;
};
Bytes balancingPackageBody(const Bytes& gogOriginal, const Bytes& cdOriginal, const BalancingPackageSpec& spec);

// The all-options digest of a package's block (what the package carries as fullSha).
Bytes balancingPackageResult(const Bytes& original, int edition, std::uint32_t optionCount, std::uint32_t mask);

// A mod archive: one local file header with `name` and the member, as the release carries
// it. `method` 0 stores; any other value is written into the header as given (the data
// stay as they are: the reader must refuse before it looks at them). `extra` bytes follow
// the name.
Bytes modArchive(const std::string& name, const Bytes& member, std::uint16_t method = 0, const Bytes& extra = {});

}  // namespace testworld
