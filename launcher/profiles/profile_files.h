#pragma once
// The profile files on disk: reading the small UTF-16 text files, loading one profile
// folder. The reads go through the file seam, so the protocol steps that decide on them
// can be interrupted like every other step; the rules over their texts are profile.h.
#include "launcher/base/text.h"
#include "launcher/profiles/profile.h"

#include <optional>

namespace launcher {

class FileSeam;

// The whole of a small launcher text file (UTF-16LE without byte-order mark). A link is
// never read: "Verknüpfung oder unlesbare Profildatei.".
Text readProfileText(FileSeam& files, TextView path);

// Reads and validates the profile in `folder` (no trailing '\'). A "Fixiert.txt" whose
// presence cannot be told fails the load: taking it for absent would load lock 0 and the
// next change would write "0" over the user's version lock.
Profile loadProfile(FileSeam& files, TextView folder);
// The same for a profile folder found in a listing of `listedFolder`, which the caller has
// just checked by the path rules: only what lies below it is probed again.
Profile loadListedProfile(FileSeam& files, TextView listedFolder, TextView folder);

// The same on the real file system (Win32 shell).
Text readProfileText(TextView path);
Profile loadProfile(TextView folder);

// True when `path` names an existing file (any attributes but a folder's). A path whose
// status cannot be determined counts as absent (Win32 shell).
bool fileExists(TextView path);

// Writes p.folder + "\profil.txt" all-or-nothing (Win32 shell).
void saveProfile(const Profile& p);

// Writes p.folder + "\Fixiert.txt" all-or-nothing with the profile's lock (Win32 shell).
void saveProfileLock(const Profile& p);

}  // namespace launcher
