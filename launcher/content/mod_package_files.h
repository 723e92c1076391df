#pragma once
// The file and network side of signed mod packages and Balancing (Win32 shell): the
// download of a package, its application to a staged profile's game folder, and the
// built-in Balancing 0.5 from an original program file.
#include "launcher/content/mod_package.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

#include <functional>
#include <optional>
#include <string>

namespace launcher::modules {

// The member "Balancing.r3mod" (balancing) or "HD.r3mod" of the mod archive `id`;
// "Kein GitHub-Paket verfügbar." for id 0.
Bytes download(bool balancing, long long id);

// Serves byte ranges of mod archives to HD index packages.
using PartFetcher = std::function<Bytes(long long id, std::uint64_t offset, std::uint32_t length)>;

// Applies one package to the staged game folder `game` of the change `space` runs and
// updates `record` (whose folder is the staged profile folder). rebuild re-applies the
// installed Balancing version from the original (Balancing only). File steps go through
// the space's file seam. Throws the step's message.
void applyModPackage(const ProfileSpace& space, TextView game, Profile& record, bool balancing, const Bytes& package,
                     TextView requested, bool rebuild, const PartFetcher& parts);

// The built-in Balancing 0.5 program for `edition` and `mask` from the original at
// `path` (read once). Returns the error text, empty on success with the program in `out`.
Text buildBalancing05(TextView path, int edition, std::uint32_t mask, Bytes& out);

// The Balancing step of a profile build: the program for the record's edition and mask
// from the copied original at `exe`; throws the builder's error text.
std::optional<std::string> balancingBuildStep(const Profile& work, TextView exe);

}  // namespace launcher::modules
