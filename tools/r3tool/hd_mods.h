#pragma once
// The test world's signed HD packages for `r3tool mods`: "hd" and "hd-index" packages to
// 1.0.28, their mod archives and the twins the launcher must refuse.
#include "testworld/gen/world.h"

#include <filesystem>
#include <string>

namespace r3tool {

// Writes OUT/hd-*.r3mod and OUT/mods-1/73xx.zip; `shim1020` is the HD base's shim.
// Returns 0, or 1 after a message on stderr.
int writeHdPackages(const std::string& key, const std::filesystem::path& out, const testworld::World& world,
                    const testworld::Bytes& shim1020);

}  // namespace r3tool
