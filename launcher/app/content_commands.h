#pragma once
// The content updates the window starts: a signed package from a file or from the feed
// ("Datei …", "Update laden" in "Mods verwalten": the job "Mod aktualisieren"), the
// automatic HD update when a new feed arrives ("HD-Grafiken abgleichen"), the Balancing
// option change of an existing profile, and the feed selection of a profile build.
#include "launcher/content/hd_package_files.h"
#include "launcher/profiles/profile.h"

namespace launcher {

// Ids 66-69 of view 10 for `p`, after the lock and on checks: the package chosen by file
// (66, 67) or offered by the feed (68, 69), the question, the job.
void modulePackageCommand(const Profile& p, int id);

// "Fertig" in the Balancing options of an existing profile: the options chosen there
// applied in a staged change (nothing to do when they did not change).
void balancingOptionsDone();

// After a new feed arrived: starts "HD-Grafiken abgleichen" for the selected profile when
// it is due and nothing else runs.
void startHdSyncIfDue();

// The feed selection step of a profile build in the space of its job.
modules::ModsStep profileBuildMods(const ProfileSpace& space);

// The text for a profile a content update left with the user's own pictures kept.
inline constexpr char16_t kOwnImagesKept[] =
    u"Eigene Bilder wurden beibehalten. Die Liste steht in Mod-Update.txt im Profilordner.";

}  // namespace launcher
