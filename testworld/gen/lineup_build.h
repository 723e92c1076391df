#pragma once
// What the supported game build carries for the team line-up screen that the shim's line-up
// overlay reads (testworld/standin/lineup_layout.h): the code regions its build checks and
// its club-colour checks cover, the class tables of the screen, its cards and popups, and
// the game's files the overlay opens: the 13 palette files and the flag archive with its
// 117 flags. The same bytes in every edition of 1.40.
#include "testworld/gen/pe_image.h"
#include "testworld/gen/sprite_assets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testworld {

// Writes the regions and class tables into a game image (virtual address = kImageBase +
// file offset); after writePortraitBuild, whose regions four of the overlay's are.
void writeLineupBuild(Bytes& image);

// "Palette\palNN_viper.pal" (n = 0..12): 280 bytes, RIFF "PAL ", 64 entries, entry 6 the
// colour standin_lineup::kPaletteColours[n].
Bytes paletteFile(unsigned n);

// The flags: where each lies in the archive, its pixels (17 x 13, 0xFFRRGGBB, top row
// first), and the archive "Archives\flaggen.cpr" (exactly kFlagArchiveSize bytes).
std::vector<std::uint32_t> flagOffsets();
std::vector<std::uint32_t> flagPixels(unsigned nation);
Bytes flagArchive();

// The game files above, below the world's "scene/" folder (copied into every game folder
// the tests start).
std::vector<WorldFile> lineupSceneFiles();

// The build-data table "lineup_build": the regions with their CRC-32s over `image`, the flag
// archive's size and CRC-32, and the 117 flag offsets.
std::string lineupBuildTable(const Bytes& image, const std::string& header);

}  // namespace testworld
