#pragma once
// `installHdBase`: the HD base put into the game folder of a staged profile, from a local
// pack, the launcher's resources, the cache of verified entries, other local HD folders
// and finally ranges of the remote pack. Runs on the job thread; every file it installs
// is proved by size and SHA-256 before it counts.
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct HdSources {
    FileSeam& files;
    Text dataFolder;     // "...\Rasenko3-HD-Fan"
    Text ownProgram;     // the launcher's program file; empty: none
    Text localHdFolder;  // the local HD folder the user chose; empty: none
    std::atomic<int>* progress = nullptr;
    // The bytes of a launcher resource (RCDATA), nullopt when it is missing.
    std::function<std::optional<std::string>(int id)> resource;
    // Exactly `length` bytes of the remote pack at `offset`; empty: no download possible.
    std::function<std::vector<std::uint8_t>(std::uint32_t offset, std::uint32_t length)> range;
};

// The real sources: the own program and its resources, `updates::baseRange`.
HdSources launcherHdSources(const ProfileSpace& space, TextView localHdFolder);

// Resource `id` of the program file `module` (loaded as data only), or of this program
// when `module` is empty.
std::optional<std::string> programResource(TextView module, int id);

// Fills `game` (the staged profile's game folder) and sets the record's HD version and
// digest. Throws the finished message on any failure.
void installHdBase(const HdSources& sources, TextView game, Profile& record);

// The HD step of `buildSelected` (`ProfileContent::hd`) for the launcher's own space.
std::function<void(Profile&, TextView)> hdBaseStep(const ProfileSpace& space, Text localHdFolder);

}  // namespace launcher
