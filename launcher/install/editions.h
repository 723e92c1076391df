#pragma once
// The editions of the game the launcher accepts as originals, and the earlier HD shim
// builds that may have taken the renderer's place in an installation. Both are build data
// (tables "editions" and "shim_builds").
#include "launcher/base/text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

struct Edition {
    int index = -1;        // 0 = GOG 1.40, 1 = RF/CD 1.40
    std::string id;        // "gog-1.40", "cd-rf-1.40"
    Text shownAs;          // "GOG 1.40", "RF/CD 1.40"
    std::uint64_t exeSize = 0;
    Text exeSha256;        // the program as sold
    Text rendererSha256;   // the edition's own D3D_Dll.dll
    Text balancedExeSha256;  // the program with the complete built-in Balancing 0.5; empty
                             // while the build data has no such program
};

// All rows, ordered by index. A table row that does not parse is left out, so a damaged
// table recognises less, never something wrong.
const std::vector<Edition>& editions();

// The row with this index, or nullptr.
const Edition* editionAt(int index);

// Index of the first row (lowest index first) whose size and digest both match, or -1.
int matchEdition(std::uint64_t size, TextView sha256);

// True when some row has this program size: the test before reading a whole file.
bool isEditionSize(std::uint64_t size);

// True when `sha256` is the digest of one of the earlier shim builds (HD 1.0.12, 1.0.13,
// 1.0.20): the installation has HD, and its real renderer is R3REAL.dll.
bool isShimBuildDigest(TextView sha256);

}  // namespace launcher
