#pragma once
// Unpacked mod folders for the mod workshop (OUT/mods/NAME/...): one folder with a file of
// every kind the workshop accepts, each in its game folder, together with a picture equal
// to the one every profile of the GOG installation holds and one that replaces a profile's
// picture; one with an HD font table and its picture for a profile with HD; and one twin
// for each refusal a mod folder can cause (a loose file outside the game folders, a
// program, a library, a save game, two names differing only in letter case, a folder with
// nothing to import).
#include "testworld/gen/world.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testworld {

struct ModFile {
    std::string path;    // relative to OUT, '/' separated
    Bytes bytes;
    std::string standsFor;
};

// `profileWappen` is the installation's "Data.r3/Wappen/Verein01.bmp", which the good mod
// carries unchanged.
std::vector<ModFile> modFolderFiles(std::uint64_t seed, const Bytes& profileWappen);

}  // namespace testworld
