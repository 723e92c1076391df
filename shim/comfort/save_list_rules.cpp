/*
 * Checks code bytes against the build data: both functions fetch the "savelist" regions anew and
 * answer 0 unless there are exactly two and the chosen one has the expected length.
 */
#include "shim/comfort/save_list_rules.h"

#include "shim/comfort/game_checks.h"
#include "shim/diag/crc32.h"

std::uint32_t save_list_time_address(int site) {
    if (site != 0 && site != 1) return 0;
    const std::vector<GameRegion> regions = game_check_regions("savelist");
    return regions.size() == 2 && regions[site].length == save_list_region_length ? regions[site].address : 0;
}

int save_list_time_signature(int site, const std::uint8_t* bytes, std::size_t length) {
    if ((site != 0 && site != 1) || !bytes || length != save_list_region_length) return 0;
    const std::vector<GameRegion> regions = game_check_regions("savelist");
    if (regions.size() != 2 || regions[site].length != save_list_region_length) return 0;
    // Once byte 19 has become 0x0E, the same region no longer passes.
    return bytes[18] == 0x6A && bytes[19] == save_list_old_flags && crc32_zip(bytes, length) == regions[site].crc ? 1 : 0;
}
