#pragma once
// The FXP patch of the test world: the program bytes its "$Exe" lines expect (written into
// both editions' programs alike, so one script fits both), and the release archives of
// "1.50" and "1.47.1" as the project publishes them, holding the installer's patch script
// as raw deflate, with the twins the launcher must refuse.
#include "testworld/gen/pe_image.h"

#include <string>
#include <vector>

namespace testworld {

// File offsets of the program bytes the FXP lines patch (filler nothing else uses: the
// address is the offset + 0x400000, above the game's UI class tables, 0x80D000..0x84FFFF).
inline constexpr std::uint32_t kFxpProgramRegion = 0x458000;
inline constexpr std::uint32_t kFxpProgramRegionSize = 0x4000;

// Writes the bytes the "$Exe" lines expect; `gameImage` calls it.
void writeFxpProgramBytes(Bytes& image);

struct FxpRelease {
    std::string version;
    std::string script;
    Bytes archive;
    std::size_t scriptPos = 0, compressed = 0;
    std::size_t exeLines = 0, rchLines = 0, saqLines = 0;
};

// The release of `version` ("1.50" or "1.47.1") for the dialog file in its three states
// and the event texts without and with FXP.
FxpRelease fxpRelease(const std::string& version, const Bytes& rchPlain, const Bytes& rchFxp, const Bytes& rchFxpS,
                      const std::vector<std::string>& plainTexts, const std::vector<std::string>& fxpTexts);

struct FxpWorldFile {
    std::string path;  // below the world's folder
    Bytes bytes;
    std::string standsFor;
};
// The releases page answer, both archives and the twins of "1.50" (in "fxp/").
std::vector<FxpWorldFile> fxpWorldFiles(const std::vector<FxpRelease>& releases);

// The build-data table "fxp" (after `header`).
std::string fxpTable(const std::vector<FxpRelease>& releases);

}  // namespace testworld
