#pragma once
// The world's HD base: the files an HD installation puts into a game folder, their pack
// entries (one zlib stream each), the remote pack (an 8-byte header, then the entries of
// every file that is not carried by the launcher's resources) and the local pack (the
// entries of all files, found at the end of a kept older launcher program).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testworld {

using PackBytes = std::vector<std::uint8_t>;

struct HdFile {
    std::string path;                        // relative to the game folder, backslashes
    std::shared_ptr<const PackBytes> bytes;  // the installed file
    int resource = 0;                        // launcher resource id, 0 = from the pack
};

struct HdPack {
    std::vector<HdFile> files;       // ordinal order of their paths
    std::vector<PackBytes> entries;  // zlib stream of files[i]
    PackBytes remote;                // "HD-Basis-1.pack"
    PackBytes local;                 // the local pack (tail of a kept program)
};

// Sorts the files by path (byte order = ordinal order for these ASCII names) and packs them.
HdPack packHd(std::vector<HdFile> files);

// The HD files beside the backgrounds: sprites (48 "mvp-icons" ones carried as resources
// 13..60), fonts, the three other manifests, the licence texts and the DirectDraw layer's
// configuration.
std::vector<HdFile> hdExtraFiles(std::uint64_t seed);

// A small 32-bit TGA (uncompressed, top-down) drawn from the seed and the label.
PackBytes tgaImage(std::uint64_t seed, const std::string& label, int width, int height);

}  // namespace testworld
