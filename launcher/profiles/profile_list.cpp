/*
 * Builds the sorted profile list from the data folder and stores which entry is selected. Each
 * usable "RF-" entry is loaded on its own, and failures are only counted, while trouble with the
 * folder itself or the stored selection ends the whole read. Sorting comes before selecting,
 * because the selection is an index into the sorted list.
 */
#include "launcher/profiles/profile_list.h"

#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile_files.h"

#include <algorithm>

namespace launcher {

Text profileFolderName(const Profile& p) { return leafOf(p.folder); }

void arrangeProfileList(ProfileList& list, TextView wanted) {
    // std::u16string compares code units, shorter prefix first.
    std::stable_sort(list.profiles.begin(), list.profiles.end(),
                     [](const Profile& a, const Profile& b) { return a.name < b.name; });
    list.selected = 0;
    // Compares exactly, including case. Without a match the first profile stays selected.
    for (std::size_t i = 0; i < list.profiles.size(); ++i)
        if (!wanted.empty() && profileFolderName(list.profiles[i]) == wanted) list.selected = i;
}

Text skippedProfilesText(unsigned skipped) {
    return decimal(skipped) + u" Profil(e) konnten nicht gelesen werden. Die Ordner bleiben unverändert.";
}

bool isProfileFolderName(TextView name) { return name.starts_with(u"RF-"); }

bool isUsableProfileFolderName(TextView name) {
    // The prefix test comes first and proves the name is not empty, which back() needs.
    return isProfileFolderName(name) && name.back() != u' ' && name.back() != u'.';
}

ProfileList readProfileList(FileSeam& files, TextView dataFolder, TextView wanted) {
    const Text root = joinPath(dataFolder, u"Profile");
    checkSafePath(files, root);
    ProfileList list;
    Text want(wanted);
    const Text active = joinPath(dataFolder, u"Aktiv.txt");
    // Only a clear absence skips the read; a failed attribute query goes on to it, so the
    // selection is not silently dropped.
    if (want.empty() && !files.attributes(active).missing()) want = readProfileText(files, active);

    const FileAttributes a = files.attributes(root);
    require(a.ok || a.missing(), u"Pfad nicht zugänglich: " + root);
    // A missing folder is no error and gives an empty list.
    if (a.isFolder()) {
        auto entries = files.list(root);
        require(entries.has_value(), u"Pfad nicht zugänglich: " + root);
        for (const FolderEntry& e : *entries) {
            if (!isProfileFolderName(e.name)) continue;
            if (!isUsableProfileFolderName(e.name)) {
                ++list.skipped;
                continue;
            }
            // Catches everything, so one broken profile cannot hide the others.
            try {
                // "Profile" was checked above: each profile probes only its own folder and files.
                list.profiles.push_back(loadListedProfile(files, root, joinPath(root, e.name)));
            } catch (...) {
                ++list.skipped;
            }
        }
    }
    arrangeProfileList(list, want);
    return list;
}

void writeActiveProfile(FileSeam& files, TextView dataFolder, const ProfileList& list) {
    // Callers guard against an empty list; writing nothing would forget the selection.
    require(list.selected < list.profiles.size(), u"Profilinformationen konnten nicht gespeichert werden.");
    files.writeTextAtomic(joinPath(dataFolder, u"Aktiv.txt"), profileFolderName(list.profiles[list.selected]));
}

}  // namespace launcher
