#pragma once
// The delete command and the restore menu of the main window. Both run on the UI thread
// while no job runs; the window calls the *Command functions, the steps behind the user's
// answer are separate so that they can be driven without a message box.
#include "launcher/app/text.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"

#include <vector>

#include <windows.h>

namespace launcher {

// The question of the delete command.
Text trashQuestion(TextView profileName);

// After "Ja": moves the selected profile to the trash, reloads `list` with the wanted
// name "-" (so the first profile is selected) and writes "Aktiv.txt" ("-" when no
// profile is left).
void trashSelectedProfile(const ProfileSpace& space, ProfileList& list);

// The whole delete command. Returns true when the profile went to the trash; the caller
// then clears the pending HD check and shows view 1.
bool deleteProfileCommand(const ProfileSpace& space, HWND owner, ProfileList& list, bool gameRunning);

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

// The "Ordner öffnen …" item: creates the trash folder if needed and opens it.
void openTrashFolder(const ProfileSpace& space, HWND owner);

// The whole restore menu, shown with its top left at `lowerLeft` (screen coordinates of
// the restore button's lower left corner). Returns true when a profile was restored; the
// caller then clears the pending HD check and shows view 1.
bool restoreMenuCommand(const ProfileSpace& space, HWND owner, POINT lowerLeft, ProfileList& list,
                        bool gameRunning);

}  // namespace launcher
