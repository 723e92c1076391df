#pragma once
// The profile list: every readable profile of the data folder's "Profile" folder, sorted
// by name, with the selected one.
#include "launcher/base/text.h"
#include "launcher/profiles/profile.h"

#include <cstddef>
#include <vector>

namespace launcher {

struct ProfileList {
    std::vector<Profile> profiles;  // ascending by name (UTF-16 code units)
    std::size_t selected = 0;       // 0 when empty or nothing matched
    unsigned skipped = 0;           // "RF-" folders that did not load; never touched
};

// Platform-free rules.
// The folder's own name ("RF-..."), the last component of p.folder.
Text profileFolderName(const Profile& p);
// Sorts by name and selects the profile whose folder name equals `wanted` (last match wins).
void arrangeProfileList(ProfileList& list, TextView wanted);
// Message for `skipped` > 0 unreadable profiles.
Text skippedProfilesText(unsigned skipped);
// True for the entries of "Profile" that are profiles (staging folders and strays are not).
bool isProfileFolderName(TextView name);
// False for a profile folder name that ends in a blank or a dot: Win32 drops those from
// the last component of a path, so a rename or a delete of "RF-x " would reach "RF-x".
// Such a folder is counted as unreadable and never touched.
bool isUsableProfileFolderName(TextView name);

class FileSeam;

// Reads "<dataFolder>\Profile" (no recursion). An empty `wanted` means the name stored in
// "<dataFolder>\Aktiv.txt"; an unreadable "Aktiv.txt" throws. A profile that does not
// load is counted in `skipped` and left as it is. A listing that fails or stops early
// throws "Pfad nicht zugänglich: " + the folder: a short list would look complete.
ProfileList readProfileList(FileSeam& files, TextView dataFolder, TextView wanted);
// The same on the real file system (Win32 shell).
ProfileList readProfileList(TextView dataFolder, TextView wanted);

// Writes the selected profile's folder name to "<dataFolder>\Aktiv.txt" all-or-nothing.
void writeActiveProfile(FileSeam& files, TextView dataFolder, const ProfileList& list);
void writeActiveProfile(TextView dataFolder, const ProfileList& list);

}  // namespace launcher
