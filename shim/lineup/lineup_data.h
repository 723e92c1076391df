#pragma once
// The line-up overlay's recorded values of the supported build, from the build-data table
// "lineup_build": the CRC-32s of the code regions the build checks and the club colours
// prove, the flag archive's CRC-32 and the offsets of its 117 flags.
#include "shim/lineup/lineup_colours.h"
#include "shim/lineup/lineup_core.h"

#include <cstddef>
#include <cstdint>

namespace build_data {
struct Table;
}

// The regions, in the order they are proved.
struct LuRegionPlace {
    std::uint32_t address, length;
};
inline constexpr LuRegionPlace lu_check_places[] = {{0x81E734, 64}, {0x832964, 64}, {0x48E47B, 83},
                                                    {0x707613, 36}, {0x707699, 39}, {0x707725, 36}};
inline constexpr LuRegionPlace lu_colour_places[] = {{5284846, 37}, {0x6E4EAC, 96}, {0x6E4DB6, 201}, {0x8A6B54, 96}};
inline constexpr std::size_t lu_check_count = sizeof lu_check_places / sizeof lu_check_places[0];
inline constexpr std::size_t lu_colour_count = sizeof lu_colour_places / sizeof lu_colour_places[0];

struct LuBuildData {
    // A list with a region the table does not record is empty: an empty list never passes.
    LuRegion checks[lu_check_count] = {};
    std::size_t check_count = 0;
    LuRegion colours[lu_colour_count] = {};
    std::size_t colour_count = 0;
    // All 117 offsets and the CRC-32 recorded, or no flags.
    bool flags = false;
    std::uint32_t flag_crc = 0;
    std::uint32_t flag_offsets[lu_flag_count] = {};
};

// Rows (fields separated by TAB):
//   region  lineup|colours  address (hex)  length  CRC-32 (hex)   a region of the build checks
//                                                                  or of the club colours' checks
//   flag_archive  size  CRC-32 (hex)      the flag archive (another size than 1,652,558: no flags)
//   flag  nation (0..116)  offset          where that nation's flag bitmap starts
// Malformed rows count as absent.
LuBuildData lu_build_data(const build_data::Table* table);
// The same over the embedded table of the build.
const LuBuildData& lu_recorded();
