/*
 * Looks up the CRC-32 recorded for a code region and compares it with the one computed by the
 * caller's function. nav_check_regions stops at the first region that fails; an empty list passes
 * and leaves failed unwritten.
 */
#include "shim/comfort/nav_checks.h"

#include "builddata/build_data.h"

#include <charconv>
#include <string_view>

namespace {

bool hex_field(std::string_view text, std::uint32_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole field must be hex digits: 7E0D2E is accepted, 0x12 is not, since parsing stops at
    // the x.
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

bool nav_recorded_crc(const NavRegion& region, std::uint32_t& crc) {
    const build_data::Table* table = build_data::table("game_checks");
    if (!table) return false;
    for (const build_data::Row& row : table->rows) {
        std::uint32_t address = 0, length = 0, value = 0;
        // A row whose CRC field does not parse is passed over, and the search goes on.
        if (hex_field(row.field(1), address) && hex_field(row.field(2), length) && address == region.address &&
            length == region.length && hex_field(row.field(3), value)) {
            crc = value;
            return true;
        }
    }
    return false;
}

bool nav_check_regions(const NavRegion* regions, std::size_t count,
                       bool (*crc_of)(std::uint32_t address, std::size_t size, std::uint32_t& crc),
                       std::uint32_t& failed) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t expected = 0, actual = 0;
        if (!nav_recorded_crc(regions[i], expected) || !crc_of || !crc_of(regions[i].address, regions[i].length, actual) ||
            actual != expected) {
            failed = regions[i].address;
            return false;
        }
    }
    return true;
}
