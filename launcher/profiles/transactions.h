#pragma once
// All-or-nothing changes of profile folders. A change works on a complete staged copy and
// puts it in place by two renames (live -> "Tausch", staged -> live); the replaced folder
// becomes the one-generation backup "Vorher". A new profile is assembled under ".neu-" and
// appears under its "RF-" name in one rename. At every moment the disk holds either the
// old or the new profile under its name, or the old one under "Tausch" for the start-up
// pass to put back: nothing in between, and no save game lost.
//
// Every file operation runs through the file seam of `ProfileSpace`, so the crash tests can
// fail or interrupt each one.
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace launcher {

// Where the profiles live and through what they are touched.
struct ProfileSpace {
    FileSeam& files;
    Text dataFolder;                                  // "...\Rasenko3-HD-Fan"
    std::atomic<int>* progress = nullptr;             // the job's progress, or none
    // The profile file check run before, during and after every change, reading through
    // the seam it is given; the launcher passes `checkProfileFiles` (see `launcherSpace`).
    std::function<void(FileSeam&, const Profile&)> checkFiles;

    Text profilesFolder() const { return joinPath(dataFolder, u"Profile"); }
    Text backupsFolder() const { return joinPath(dataFolder, u"Profil-Sicherungen"); }
    Text trashFolder() const { return joinPath(dataFolder, u"Papierkorb"); }
    void setProgress(int value) const {
        if (progress) progress->exchange(value);
    }
};

// The launcher's own space: the real file system and the real profile file check (Win32
// shell).
ProfileSpace launcherSpace(TextView dataFolder, std::atomic<int>* progress);

// Size and last-write time of every file below a folder, by relative path.
struct SnapshotEntry {
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
    bool operator==(const SnapshotEntry&) const = default;
};
using Snapshot = std::map<Text, SnapshotEntry>;

// "Profil-Sicherungen\P" for the live folder "Profile\P"; "Ungültiger Profilordner." for
// any folder that is not directly in "Profile" with a name beginning "RF-".
Text backupFolderOf(const ProfileSpace& space, TextView live);

// Throws "Verknüpfung oder unlesbare Profildatei." on any link or unreadable entry.
Snapshot snapshotOf(FileSeam& files, TextView folder);

// The change a caller makes to the staged copy (`staged` is its folder) and to the record.
using ProfileModification = std::function<void(Profile& work, TextView staged)>;
// Fills the new profile's folder (profile.folder) and its record.
using ProfileBuilder = std::function<void(Profile& profile)>;

// Job template of every in-place change; returns the changed record.
Profile changeProfileInPlace(const ProfileSpace& space, const Profile& profile,
                             const ProfileModification& modification);
void commitChange(const ProfileSpace& space, TextView staged, TextView live, const Snapshot& before);
void rotateBackup(const ProfileSpace& space, TextView backup);

// Job template of every builder of a new profile; returns the record with its final folder.
Profile createProfile(const ProfileSpace& space, Profile profile, const ProfileBuilder& builder);

// Start-up pass: finishes or undoes swaps that a crash interrupted.
void recoverInterruptedChanges(const ProfileSpace& space);

void moveProfileToTrash(const ProfileSpace& space, const Profile& profile);
void restoreProfileFromTrash(const ProfileSpace& space, const Profile& trashed);

// Checks the new name against the `listed` profiles and saves it; returns the renamed
// record. The game files stay untouched, so no swap is needed.
Profile renameProfile(const ProfileSpace& space, const Profile& profile, TextView newName,
                      const std::vector<Profile>& listed);

}  // namespace launcher
