#pragma once
// The test world as `r3tool world` makes it, built in memory once per test program, for the
// host tests that check the launcher's core against the world's files.
#include "testworld/gen/world.h"

#include <stdexcept>
#include <string>

namespace r3test {

inline const testworld::World& world() {
    static const testworld::World w = testworld::buildWorld(testworld::Options{});
    return w;
}

// A file of the world by its path below the world's folder ("d61/R3_25-26.exe").
inline const testworld::Bytes& worldFile(const std::string& path) {
    for (const testworld::Entry& e : world().entries)
        if (e.path == path && e.bytes) return *e.bytes;
    throw std::runtime_error("no world file " + path);
}

// A named part of the world ("exe-gog").
inline const testworld::Bytes& worldPart(const std::string& name) { return *world().parts.at(name); }

}  // namespace r3test
