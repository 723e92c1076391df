#pragma once
// The builder of a new profile from a recognised original installation: the game copy,
// the verified original program and renderer, save games on request, then the content
// chosen for the profile. The content steps belong to the HD, Balancing, mod and FXP
// modules; until one is given, its step leaves the copy as it is.
#include "launcher/base/text.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

#include <functional>
#include <optional>
#include <string>

namespace launcher {

namespace updates {
struct Feed;
}

struct ProfileContent {
    // The program for the profile's edition and Balancing mask, made from the copied
    // original at `exe`; nullopt leaves the original in place.
    std::function<std::optional<std::string>(const Profile& work, TextView exe)> balancing;
    // Installs the HD files into `game` (after the renderer became "R3REAL.dll").
    std::function<void(Profile& work, TextView game)> hd;
    // Applies the mods the feed selects.
    std::function<void(const updates::Feed& feed, Profile& work, TextView game)> mods;
    // Installs FXP with these flags and version.
    std::function<void(Profile& work, TextView game, std::uint32_t flags, TextView version)> fxp;
};

// The step of the caller that adds its own content; may be empty.
using ProfileCallback = std::function<void(Profile& work, TextView game)>;

// Runs inside the job of the "NEUES PROFIL" view. `draft` carries name, source, hdMode,
// balancingMask, lock, fxpFlags and fxpVersion; on success it takes the new profile's
// values (with its final folder), on failure it keeps its own. `savesSource` is empty or
// a "saves" folder to copy. `feed` may be null (no mods then).
Profile buildSelected(const ProfileSpace& space, Profile& draft, TextView savesSource, const updates::Feed* feed,
                      bool skipMods, const ProfileCallback& callback, const ProfileContent& content = {});

}  // namespace launcher
