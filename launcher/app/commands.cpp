#include "launcher/app/commands.h"

#include "launcher/app/app_state.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/game_commands.h"
#include "launcher/app/self_update_commands.h"
#include "launcher/app/trash_dialogs.h"

#include <windows.h>

#include <vector>

namespace launcher {
namespace {

// After delete and restore the list was reloaded from disk; like every reload it tells
// about the profiles it could not read.
void showReloadedProfiles() {
    AppState& a = app();
    a.pendingHdCheck.clear();
    if (a.profiles.skipped > 0) showMessage(skippedProfilesText(a.profiles.skipped));
    buildView(kViewProfiles);
}

// Delete and restore can fail after their folder has moved (reloading the list, writing
// "Aktiv.txt"). The window then shows the list as it is on disk, so that no button acts on
// a profile that is no longer where the old list says; the failure is shown after that.
std::vector<Text> listedFolders(const ProfileList& list) {
    std::vector<Text> out;
    for (const Profile& p : list.profiles) out.push_back(p.folder);
    return out;
}

template <class Command>
bool resyncListOnFailure(Command command) {
    const std::vector<Text> before = listedFolders(app().profiles);
    try {
        return command();
    } catch (...) {
        AppState& a = app();
        try {
            // Keep the selection when that profile is still there; "-" names no profile.
            const Profile* selected = selectedProfile();
            a.profiles = readProfileList(a.dataFolder, selected ? profileFolderName(*selected) : Text(u"-"));
            // Only a profile that really moved ends the pending HD check; a refused command
            // (the game runs) moved nothing.
            if (listedFolders(a.profiles) != before) a.pendingHdCheck.clear();
            buildView(kViewProfiles);
        } catch (...) {
            // The list cannot be read either: keep what is shown; the first failure counts.
        }
        throw;
    }
}

}  // namespace

void dispatchCommand(int id) {
    AppState& a = app();
    switch (id) {
    case kCommandBack:
        // The busy view has no way out: the job owns the profile it changes until it ends,
        // and a window destroyed under it would leave its thread running at exit.
        if (a.view == kViewBusy) return;
        // Like closing the window: the launcher keeps watching a running game, so that it
        // can clean up its launch files and offer the repair when the game ends early.
        if (a.gameProcess) {
            ShowWindow(a.window, SW_MINIMIZE);
            return;
        }
        DestroyWindow(a.window);
        return;
    case kCommandPrimary:
        if (a.view == kViewSetup) setupPrimaryCommand();
        if (a.view == kViewProfiles)
            if (const Profile* p = selectedProfile()) launchSelected(*p);
        return;
    case kCommandRescue:
        if (a.view == kViewProfiles)
            if (const Profile* p = selectedProfile()) offerRecovery(*p, u"");
        return;
    case kCommandDelete:
        if (a.view == kViewProfiles && resyncListOnFailure([&] {
                return deleteProfileCommand(launcherSpace(a.dataFolder, nullptr), a.profiles,
                                            a.gameProcess != nullptr);
            }))
            showReloadedProfiles();
        return;
    case kCommandTrash: {
        HWND button = GetDlgItem(a.window, kCommandTrash);
        RECT r{};
        if (a.view != kViewProfiles || !button || !GetWindowRect(button, &r)) return;
        if (resyncListOnFailure([&] {
                return restoreMenuCommand(launcherSpace(a.dataFolder, nullptr), a.window, POINT{r.left, r.bottom},
                                          a.profiles, a.gameProcess != nullptr);
            }))
            showReloadedProfiles();
        return;
    }
    case kCommandShortcutOption:
        if (a.view == kViewSetup && !a.installed) toggleDesktopShortcutOption();
        return;
    case kCommandReplaceLauncher:
        if (a.view == kViewSetup && a.installed) replaceLauncherCommand();
        return;
    case kCommandLauncherUpdate:
        if (a.launcherMode && a.view != kViewBusy) launcherUpdateCommand();
        return;
    default:
        return;
    }
}

}  // namespace launcher
