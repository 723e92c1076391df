#pragma once
// The profile files on disk: reading the small UTF-16 text files, loading and saving one
// profile folder. The rules over their texts are profile.h.
#include "launcher/app/text.h"
#include "launcher/profiles/profile.h"

#include <optional>

namespace launcher {

// The whole of a small launcher text file (UTF-16LE without byte-order mark).
Text readProfileText(TextView path);

// True when `path` names an existing file (any attributes but a folder's). A path whose
// status cannot be determined counts as absent.
bool fileExists(TextView path);

// Reads and validates the profile in `folder` (no trailing '\').
Profile loadProfile(TextView folder);

// Writes p.folder + "\profil.txt" all-or-nothing.
void saveProfile(const Profile& p);

// Writes p.folder + "\Fixiert.txt" all-or-nothing with the profile's lock.
void saveProfileLock(const Profile& p);

}  // namespace launcher
