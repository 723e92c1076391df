#pragma once
// The build checks of the comfort modules: the code regions of the supported game build
// (1.40) and their recorded CRC-32s, from the build data (table "game_checks": check,
// address, length, CRC-32, all hex). The regions of one check come in the table's order,
// which is the order they are checked in.
#include <cstdint>
#include <string_view>
#include <vector>

struct GameRegion {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::uint32_t crc = 0;
};

// The regions of `check` ("core", "content", "numeric", "savelist"); empty when the build
// data has none (or a row it cannot read), which no game build passes.
std::vector<GameRegion> game_check_regions(std::string_view check);
