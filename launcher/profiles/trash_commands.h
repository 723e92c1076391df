#pragma once
// The steps of the delete command and the restore menu, behind the user's answer. Both
// run on the UI thread while no job runs; the question, the popup menu and opening the
// folder belong to the window (launcher/app/trash_dialogs.h).
#include "launcher/base/text.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"

#include <vector>

namespace launcher {

// The question of the delete command.
Text trashQuestion(TextView profileName);

// After "Ja": moves the selected profile to the trash, reloads `list` with the wanted
// name "-" (so the first profile is selected) and writes "Aktiv.txt" ("-" when no
// profile is left).
void trashSelectedProfile(const ProfileSpace& space, ProfileList& list);

// Refuses the delete command without a profile or while the game runs ("Bitte zuerst
// RASENKO 3 beenden."); returns the profile the question names.
const Profile& profileToTrash(const ProfileList& list, bool gameRunning);
// Refuses the restore menu while the game runs.
void requireGameStopped(bool gameRunning);

// The readable profiles of "Papierkorb" (unreadable ones are left out silently).
std::vector<Profile> loadTrashedProfiles(const ProfileSpace& space);

struct TrashMenuItem {
    Text text;
    bool enabled = true;
    bool separator = false;
};
// Header, one item per trashed profile ("&" doubled), separator, "Ordner öffnen …".
std::vector<TrashMenuItem> restoreMenuItems(const std::vector<Profile>& trashed);

// After choosing a trashed profile: refuses a name that a listed profile already has (in
// any letter case), restores it, reloads `list` selecting it and writes "Aktiv.txt".
void restoreTrashedProfile(const ProfileSpace& space, ProfileList& list, const Profile& trashed);

// Before the "Ordner öffnen …" item opens the trash folder: checks its path and creates
// it if needed; returns the folder.
Text prepareTrashFolder(const ProfileSpace& space);

}  // namespace launcher
