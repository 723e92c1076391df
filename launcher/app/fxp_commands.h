#pragma once
// The FXP commands of the window: "Übernehmen" / "Änderungen speichern" of the FXP dialog
// (view 11) opened for the selected profile, and "Update auf 1.50" of the module view.
#include "launcher/base/text.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

#include <functional>

#include <cstdint>

namespace launcher {

// The job "FXP ändern": the options of the dialog onto the selected profile (0 removes FXP).
void fxpChangeCommand(const Profile& p, std::uint32_t flags, TextView version);

// The FXP step of a profile build: FXP of these flags and version onto the new game folder,
// through the space's file seam, the archive from the launcher's cache or the network.
std::function<void(Profile& work, TextView game, std::uint32_t flags, TextView version)> fxpBuildStep(
    const ProfileSpace& space);

// Id 77: after the question, the job "FXP aktualisieren": FXP 1.50 with the profile's
// current options in place of its 1.47.1.
void fxpUpdateCommand(const Profile& p);

}  // namespace launcher
