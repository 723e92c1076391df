/*
 * Turns the rows of a build-data table into the overlay's recorded values in three groups: the
 * build checks, the club colours' checks and the flags. Each group is all or nothing, so callers
 * test a count or the flags field instead of single values. The embedded table is converted on
 * first use, and later callers share that result.
 */
#include "shim/lineup/lineup_data.h"

#include "builddata/build_data.h"

#include <charconv>
#include <string_view>

namespace {

// Takes the whole field or fails: "64x" is refused although from_chars reads 64, as are a 0x
// prefix and values beyond 32 bits. A refused field may still have changed `value`.
bool number(std::string_view text, std::uint32_t& value, int base) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc{} && end == text.data() + text.size();
}

// The recorded CRC-32s of `places` from the rows of kind `kind`; the count is 0 unless
// every region is recorded.
std::size_t regions(const build_data::Table& table, std::string_view kind, const LuRegionPlace* places,
                    std::size_t count, LuRegion* out) {
    for (std::size_t k = 0; k < count; ++k) {
        bool found = false;
        for (const build_data::Row& row : table.rows) {
            std::uint32_t address = 0, length = 0, crc = 0;
            // A matching row whose CRC-32 does not parse is passed over, so a later row for the
            // same place can still count.
            if (row.key() == "region" && row.field(1) == kind && number(row.field(2), address, 16) &&
                number(row.field(3), length, 10) && address == places[k].address && length == places[k].length &&
                number(row.field(4), crc, 16)) {
                out[k] = {address, length, crc};
                found = true;
                break;
            }
        }
        if (!found) return 0;
    }
    return count;
}

}  // namespace

LuBuildData lu_build_data(const build_data::Table* table) {
    LuBuildData data;
    if (!table) return data;
    data.check_count = regions(*table, "lineup", lu_check_places, lu_check_count, data.checks);
    data.colour_count = regions(*table, "colours", lu_colour_places, lu_colour_count, data.colours);
    bool crc = false, seen[lu_flag_count] = {};
    unsigned offsets = 0;
    for (const build_data::Row& row : table->rows) {
        std::uint32_t nation = 0, offset = 0, size = 0;
        if (row.key() == "flag_archive" && !crc && number(row.field(1), size, 10) && size == lu_flag_archive_size &&
            number(row.field(2), data.flag_crc, 16))
            crc = true;
        // The seen test counts a nation once, so reaching lu_flag_count means that none is
        // missing; of repeated rows the first readable one wins.
        if (row.key() == "flag" && number(row.field(1), nation, 10) && nation < lu_flag_count && !seen[nation] &&
            number(row.field(2), offset, 10)) {
            seen[nation] = true;
            data.flag_offsets[nation] = offset;
            ++offsets;
        }
    }
    data.flags = crc && offsets == lu_flag_count;
    // Clears the partial result, including a CRC-32 that a refused row left behind.
    if (!data.flags) {
        data.flag_crc = 0;
        for (std::uint32_t& o : data.flag_offsets) o = 0;
    }
    return data;
}

const LuBuildData& lu_recorded() {
    static const LuBuildData data = lu_build_data(build_data::table("lineup_build"));
    return data;
}
