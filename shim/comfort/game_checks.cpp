/*
 * Looks up the rows of one named check in the build data and turns their hex fields into regions.
 */
#include "shim/comfort/game_checks.h"

#include "builddata/build_data.h"

#include <charconv>

namespace {

// Eight digits at most fit 32 bits. The end test refuses trailing text: "12G4" would otherwise
// pass as 0x12.
bool hex(std::string_view text, std::uint32_t& out) {
    if (text.empty() || text.size() > 8) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

std::vector<GameRegion> game_check_regions(std::string_view check) {
    std::vector<GameRegion> regions;
    const build_data::Table* table = build_data::table("game_checks");
    if (!table) return regions;
    for (const build_data::Row& row : table->rows) {
        if (row.key() != check) continue;
        GameRegion r;
        // One bad row drops the regions already collected, because a shortened list would check
        // less code than recorded.
        if (!hex(row.field(1), r.address) || !hex(row.field(2), r.length) || !hex(row.field(3), r.crc) || !r.length)
            return {};
        regions.push_back(r);
    }
    return regions;
}
