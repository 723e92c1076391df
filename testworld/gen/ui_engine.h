#pragma once
// The game program's user-interface engine as far as the shim's comfort modules check and
// call it: the code regions of the supported build whose CRC-32 the build data records,
// the game functions at their fixed addresses (each `jmp [slot]`, the slot filled by the
// stand-in logic R3Game.dll), the class tables with their markers and the save list's two
// time-format sites. The regions' bytes follow from fixed labels, not from the world's
// seed or the edition, so both editions carry the same supported code.
#include "testworld/gen/pe_image.h"

#include <string>
#include <vector>

namespace testworld {

struct CodeRegion {
    std::string check;  // "core", "content", "numeric", "savelist"
    std::uint32_t address;
    std::uint32_t length;
};
// Every checked region, in the order the shim checks them.
const std::vector<CodeRegion>& uiCodeRegions();

// Writes the regions, functions, class tables and save-list sites into a game image
// (virtual address = kImageBase + file offset).
void writeUiEngine(Bytes& image);

// The same program with one byte of the first core region changed (checksum corrected):
// a build the comfort modules must refuse.
Bytes uiEngineTwin(const Bytes& image);
inline constexpr std::uint32_t kUiTwinAddress = 0x791234;

// The table "game_checks": one row per region (check, address, length, CRC-32 of the
// image's bytes there, all hex).
std::string gameChecksTable(const Bytes& image, const std::string& header);

}  // namespace testworld
