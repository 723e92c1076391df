/*
 * Carries out deleting and restoring a profile on the caller's ProfileList and supplies the texts
 * and menu rows shown around it. Both commands keep the same order: refuse what is not allowed,
 * let the transaction move the folder, read the list again from disk, then write the active
 * profile. The reload replaces the list as a whole, so references into its old profiles, such as
 * the one from profileToTrash, must not be used afterwards.
 */
#include "launcher/profiles/trash_commands.h"

#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/install/game_copy.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/profile_files.h"

namespace launcher {
namespace {

const char16_t kGameRunning[] = u"Bitte zuerst RASENKO 3 beenden.";

// A single & in a Win32 menu text marks the shortcut letter and is not shown; "A&B" therefore
// becomes "A&&B", which the menu draws as "A&B".
Text doubledAmpersands(TextView t) {
    Text out;
    for (char16_t c : t) {
        out += c;
        if (c == u'&') out += u'&';
    }
    return out;
}

void saveActiveAfterReload(const ProfileSpace& space, const ProfileList& list) {
    if (list.profiles.empty())
        // "-" matches no folder: the next start selects nothing instead of a stale name.
        space.files.writeTextAtomic(joinPath(space.dataFolder, u"Aktiv.txt"), u"-");
    else
        writeActiveProfile(space.files, space.dataFolder, list);
}

}  // namespace

Text trashQuestion(TextView name) {
    return u"Profil \u201E" + Text(name) +
           u"\u201C mit allen Spielständen und eigenen Dateien in den Papierkorb des Launchers verschieben?\n\n"
           u"Du kannst es dort wiederherstellen. Die Originalinstallation bleibt unverändert.";
}

void trashSelectedProfile(const ProfileSpace& space, ProfileList& list) {
    require(list.selected < list.profiles.size(), kGameRunning);
    moveProfileToTrash(space, list.profiles[list.selected]);
    list = readProfileList(space.files, space.dataFolder, u"-");
    saveActiveAfterReload(space, list);
}

const Profile& profileToTrash(const ProfileList& list, bool gameRunning) {
    require(!list.profiles.empty() && !gameRunning, kGameRunning);
    // A selection past the end falls back to the first profile: with 3 profiles, index 3 yields
    // profile 0. The require above has already ruled out an empty list.
    return list.profiles[list.selected < list.profiles.size() ? list.selected : 0];
}

void requireGameStopped(bool gameRunning) { require(!gameRunning, kGameRunning); }

std::vector<Profile> loadTrashedProfiles(const ProfileSpace& space) {
    std::vector<Profile> out;
    const Text trash = space.trashFolder();
    checkSafePath(space.files, trash);
    auto entries = space.files.list(trash);
    if (!entries) return out;
    for (const FolderEntry& e : *entries) {
        if (!isUsableProfileFolderName(e.name)) continue;
        try {
            out.push_back(loadProfile(space.files, joinPath(trash, e.name)));
        } catch (...) {
            // Unreadable trash entries are simply not offered; they stay where they are.
        }
    }
    return out;
}

// Row 0 is the disabled header, so trashed profile i stands at row i + 1; the separator and the
// folder item follow the last profile.
std::vector<TrashMenuItem> restoreMenuItems(const std::vector<Profile>& trashed) {
    std::vector<TrashMenuItem> items;
    items.push_back({trashed.empty() ? u"Papierkorb ist leer" : u"Profil wiederherstellen", false, false});
    for (const Profile& p : trashed)
        items.push_back({doubledAmpersands(p.name + u"   (" + leafOf(p.folder) + u")"), true, false});
    items.push_back({u"", true, true});
    items.push_back({u"Ordner öffnen \u2026", true, false});
    return items;
}

void restoreTrashedProfile(const ProfileSpace& space, ProfileList& list, const Profile& trashed) {
    // Runs before any folder moves, so a refused name leaves disk and list as they were.
    for (const Profile& p : list.profiles)
        require(!sameNameIgnoringCase(p.name, trashed.name), u"Name bereits vergeben. Bitte zuerst das aktive Profil umbenennen.");
    restoreProfileFromTrash(space, trashed);
    list = readProfileList(space.files, space.dataFolder, leafOf(trashed.folder));
    writeActiveProfile(space.files, space.dataFolder, list);
}

Text prepareTrashFolder(const ProfileSpace& space) {
    const Text trash = space.trashFolder();
    checkSafePath(space.files, trash);
    createFolders(space.files, trash);
    return trash;
}

}  // namespace launcher
