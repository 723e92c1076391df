#pragma once
// The game program's code for the dialogs and the grounds map, as far as the shim's
// keyboard and grounds navigation check and call it (testworld/standin/nav_layout.h): the
// regions only those modules check, the map's key polls with the game's own edge jumps,
// the minimap's click conversion and the dialog and button class tables.
#include "testworld/gen/pe_image.h"

#include <string>

namespace testworld {

// Writes it into a game image (virtual address = kImageBase + file offset); after
// writeUiEngine, whose regions these never overlap.
void writeNavEngine(Bytes& image);

// Rows of the table "game_checks" for those regions (check, address, length, CRC-32, hex).
std::string navChecksRows(const Bytes& image);

}  // namespace testworld
