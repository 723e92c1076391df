#include "launcher/app/commands.h"
#include "launcher/app/content_commands.h"
#include "launcher/app/d61_commands.h"
#include "launcher/app/d61_rules.h"

#include "launcher/app/app_state.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/fxp_commands.h"
#include "launcher/app/game_commands.h"
#include "launcher/app/jobs.h"
#include "launcher/app/module_commands.h"
#include "launcher/base/require.h"
#include "launcher/app/self_update_commands.h"
#include "launcher/app/trash_dialogs.h"
#include "launcher/app/update_status.h"
#include "launcher/app/view_rules.h"
#include "launcher/app/workshop_commands.h"
#include "launcher/content/balancing_options.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/content/mod_package_files.h"
#include "launcher/install/folder_picker.h"
#include "launcher/install/d61_build.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/install/original_install.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/updates/endpoints.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>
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
    // Folder paths in list order: a removed, added or moved profile makes the vectors taken before
    // and after a command differ.
    std::vector<Text> out;
    for (const Profile& p : list.profiles) out.push_back(p.folder);
    return out;
}

// Passes the command's result through. On an exception it rereads the list, rebuilds the view and
// rethrows, so the caller still gets the command's own failure.
template <class Command>
bool resyncListOnFailure(Command command) {
    // Taken before the command runs, because the list may already have changed when the command
    // throws.
    const std::vector<Text> before = listedFolders(app().profiles);
    try {
        return command();
    } catch (...) {
        AppState& a = app();
        try {
            // Keep the selection when that profile is still there; "-" names no profile.
            const Profile* selected = selectedProfile();
            // The folder name is worked out before the assignment replaces the list that
            // `selected` points into.
            a.profiles = readProfileList(a.dataFolder, selected ? profileFolderName(*selected) : Text(u"-"));
            // Only a profile that really moved ends the pending HD check; a refused command
            // (the game runs) moved nothing.
            if (listedFolders(a.profiles) != before) a.pendingHdCheck.clear();
            buildView(kViewProfiles);
        } catch (...) {
            // The list cannot be read either: keep what is shown; the first failure counts.
        }
        // The inner handler has ended by now, so this rethrows the command's exception and not one
        // from the reread.
        throw;
    }
}


// Text of the edit control `id`, empty when the window has no such control. The buffer has one
// unit more than the measured length for the terminator: for "Cup" the length is 3, the buffer 4
// units, and the final resize to 3 drops the terminator again.
Text fieldText(int id) {
    HWND field = GetDlgItem(app().window, id);
    if (!field) return Text();
    const int length = GetWindowTextLengthW(field);
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(field, buffer.data(), length + 1);
    buffer.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return fromWide(buffer);
}

// The edit fields are the form's truth while their view is shown: every command of the
// view first takes what the user typed.
void readFormFields() {
    // Each field is read only in the views named here. fieldText returns an empty text for a
    // missing control, so reading in every view would wipe the stored name or folder.
    AppState& a = app();
    if (a.view == kViewNewProfile || a.view == kViewRename || a.view == kViewWorkshop)
        a.form.draft.name = fieldText(kFieldName);
    if (a.view == kViewNewProfile) a.form.sourceFolder = unquotedFolder(fieldText(kFieldFolder));
    if (a.view == kViewWorkshop) a.form.modFolder = unquotedFolder(fieldText(kFieldFolder));
}

// The flow's questions preselect "Nein".
bool ask(TextView question, bool warning) {
    return askYesNo(question, (warning ? MB_ICONWARNING : MB_ICONINFORMATION) | MB_DEFBUTTON2);
}

void openFolder(TextView path, TextView failure) {
    const std::wstring w = wide(path);
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(app().window, L"open", w.c_str(), nullptr, nullptr,
                                                                SW_SHOWNORMAL));
    // ShellExecuteW signals success with a value above 32; the returned handle is really a number,
    // hence the cast.
    require(result > 32, Text(failure));
}

// The index is not checked here; one past the end would make selectedProfile() return nullptr.
void selectProfile(std::size_t index) {
    AppState& a = app();
    a.profiles.selected = index;
    saveActiveProfile();
    buildView(kViewProfiles);
}

// Reloads the list selecting the profile `folderName`, shows it and saves the selection.
void showProfile(TextView folderName) {
    AppState& a = app();
    a.pendingHdCheck.clear();
    loadProfileList(folderName);
    buildView(kViewProfiles);
    // With an empty list there is no selection to record.
    if (!a.profiles.profiles.empty()) saveActiveProfile();
}

// The name check of the forms; a refused name takes the focus into the name field, where
// the player corrects it once the message box is answered.
void checkFormName(const Profile* renamed) {
    AppState& a = app();
    try {
        checkProfileName(a.form.draft.name, a.profiles.profiles, renamed);
    } catch (const Failure&) {
        if (HWND field = GetDlgItem(a.window, kFieldName)) {
            SetFocus(field);
            SendMessageW(field, EM_SETSEL, 0, -1);
        }
        throw;
    }
}

void renameFlow() {
    AppState& a = app();
    const Profile* p = selectedProfile();
    if (!p) return buildView(kViewProfiles);
    checkFormName(p);
    checkSafePath(p->folder);
    const Profile renamed = renameProfile(launcherSpace(a.dataFolder, nullptr), *p, a.form.draft.name,
                                          a.profiles.profiles);
    showProfile(profileFolderName(renamed));
}

Text editionName(int edition) { return edition == 1 ? u"RF/CD 1.40" : u"GOG 1.40"; }

void newProfileFlow() {
    AppState& a = app();
    FormState& f = a.form;
    checkFormName(nullptr);
    require(!f.sourceFolder.empty(), u"Bitte zuerst den Spielordner mit Original oder Sicherung auswählen.");
    if (!f.rebuild && (f.hd || f.balancing != 0))
        require(!a.updateThread.joinable(),
                u"Die Versionsprüfung läuft noch. Bitte kurz warten und das Profil erneut erstellen.");
    const SourceInfo info = detectOriginalInstallation(f.sourceFolder, a.dataFolder);
    require(!(f.d61Source && (f.rebuild || f.copySaves)), u"Für D6.1 eine neue Karriere starten.");
    const bool hasRealRenderer = fileExists(joinPath(f.sourceFolder, u"R3REAL.dll"));
    if (hasRealRenderer || info.hdInstalled) {
        if (!ask(editionName(info.edition) +
                     u" erkannt. Neue Kopie aus geprüften Originaldateien erstellen? Die vorhandene Installation bleibt "
                     u"unangetastet. Alte Mod-Auswahl und eigene HD-Bilder werden nicht übernommen.",
                 false))
            return;
    }
    Text saves;
    if (f.copySaves) {
        const Profile* selected = selectedProfile();
        saves = f.rebuild && selected ? joinPath(joinPath(selected->folder, u"Spiel"), u"saves")
                                      : joinPath(f.sourceFolder, u"saves");
        if ((f.balancing & (1u << 6)) == 0 &&
            !ask(u"Spielstände mit acht Amateurplätzen brauchen den internen Amateurkader. Trotzdem Kopien übernehmen?",
                 true))
            return;
    }
    Profile draft = f.draft;
    draft.source = f.sourceFolder;
    draft.edition = info.edition;
    draft.hdMode = f.hd;
    draft.balancingMask = f.balancing;
    draft.fxpFlags = f.fxp ? (f.fxpOptions | 1u) : 0;
    draft.fxpVersion = f.fxp ? f.fxpVersion : Text();
    if (!f.rebuild) draft.workshop = false, draft.d61 = false;
    const Text dataFolder = a.dataFolder;
    const std::optional<updates::Feed> feed = a.feed;
    const bool d61 = f.d61Source;
    const Text d61Archive = f.d61RawArchive, d61Banners = f.d61BannerSource;
    auto made = std::make_shared<Profile>();
    runJob(
        u"Profil anlegen",
        [draft, saves, dataFolder, feed, made, d61, d61Archive, d61Banners]() mutable {
            const ProfileSpace space = launcherSpace(dataFolder, &app().progress);
            ProfileContent content;
            content.balancing = modules::balancingBuildStep;
            content.hd = hdBaseStep(space, Text());
            content.fxp = fxpBuildStep(space);
            content.mods = profileBuildMods(space);
            const ProfileCallback d61Step = d61 ? d61BuildStep(space, d61Archive, d61Banners) : nullptr;
            *made = buildSelected(space, draft, saves, feed ? &*feed : nullptr, false, d61Step, content);
        },
        [made, d61] {
            showProfile(profileFolderName(*made));
            if (d61) showMessage(kD61NewProfileReady);
        });
}

bool refuseForD61() {
    const Profile* p = selectedProfile();
    require(!(p && isD61Profile(*p)), u"Dieses Profil ist für D6.1 reserviert. Bitte ein neues Profil anlegen.");
    return false;
}

void backCommand() {
    AppState& a = app();
    switch (a.view) {
    case kViewBusy: return;  // the job owns its profile until it ends; see below
    case kViewNewProfile:
    case kViewRename:
    case kViewWorkshop: return buildView(kViewProfiles);
    case kViewBalancing: return buildView(a.form.editsProfile ? kViewManage : kViewNewProfile);
    case kViewFxp: return buildView(a.form.fxpFromManage ? kViewManage : kViewNewProfile);
    case kViewPreview:
        a.form.previewText.clear();
        a.form.previewNew = a.form.previewReplaced = a.form.previewIdentical = 0;
        a.form.workshopPlan = WorkshopPlan{};
        return buildView(kViewWorkshop);
    // The catalogue and the updates view have no "Zurück" of id 10: Escape does what
    // their own "Zurück" does instead of closing the launcher from a page below the list.
    case kViewCatalogue: return buildView(a.catalogueFrom);
    case kViewUpdates: return buildView(kViewProfiles);
    default: break;
    }
    // Like closing the window: the launcher keeps watching a running game, so that it can
    // clean up its launch files and offer the repair when the game ends early.
    if (a.gameProcess) {
        ShowWindow(a.window, SW_MINIMIZE);
        return;
    }
    DestroyWindow(a.window);
}

void primaryCommand() {
    AppState& a = app();
    switch (a.view) {
    case kViewSetup: return setupPrimaryCommand();
    case kViewProfiles:
        if (a.profiles.profiles.empty()) return frameCommand(20);
        if (a.gameProcess) return;
        if (const Profile* p = selectedProfile()) launchSelected(*p);
        return;
    case kViewNewProfile: return newProfileFlow();
    case kViewBalancing:
        if (a.form.editsProfile) return balancingOptionsDone();
        return buildView(kViewNewProfile);
    case kViewRename: return renameFlow();
    case kViewCatalogue: return buildView(a.catalogueFrom);
    case kViewUpdates: return buildView(kViewProfiles);
    case kViewFxp:
        if (a.form.fxpFromManage) {
            const Profile* p = selectedProfile();
            if (!p) return buildView(kViewProfiles);
            return fxpChangeCommand(*p, a.form.fxpOptions, a.form.fxpVersion);
        }
        a.form.fxp = true;
        return buildView(kViewNewProfile);
    case kViewWorkshop: return workshopPreviewCommand();
    case kViewPreview: return workshopBuildCommand();
    default: return;
    }
}

void forumCommand(int topic) {
    const std::wstring address = wide(forumAddress(topic));
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(app().window, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    require(result > 32, u"Forum: " + forumHost());
}

// The catalogue opened on module `row`; "Zurück" leads to the view it was opened from.
void showCatalogue(int row) {
    AppState& a = app();
    if (a.view != kViewCatalogue) a.catalogueFrom = a.view == kViewManage ? kViewProfiles : a.view;
    a.catalogueRow = row;
    buildView(kViewCatalogue);
}

// Button 35: the selected module into the new-profile form, through its options where it
// has them. Opened from the form it adds to that form; from the profile list it starts a
// new one; the setup has no profiles to make, so it goes back there.
void chooseFromCatalogue() {
    AppState& a = app();
    if (!a.launcherMode || a.catalogueFrom == kViewSetup) return buildView(a.catalogueFrom);
    FormState& f = a.form;
    if (a.catalogueFrom != kViewNewProfile) {
        f = newProfileForm(a.profiles.profiles, selectedProfile());
        a.catalogueFrom = kViewNewProfile;
    }
    switch (a.catalogueRow) {
    case 0: f.hd = true; return buildView(kViewNewProfile);
    case 1: return buildView(kViewBalancing);
    case 3: return buildView(kViewFxp);
    default: return buildView(kViewNewProfile);
    }
}

// "FXP auf GitHub": the FXP project's releases on the web host.
void openFxpReleases() {
    const updates::Endpoint& web = updates::webHost();
    const std::wstring address = wide(u"https://" + web.authority() + u"/fxp-rasenko3/R3-Rework/releases");
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(app().window, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    require(result > 32, u"GitHub: " + web.host);
}

}  // namespace

void frameCommand(int id) {
    AppState& a = app();
    FormState& f = a.form;
    const int view = a.view;
    if (view == kViewBusy) return;  // no command may start a second job
    switch (id) {
    case kCommandBack: return backCommand();
    case kCommandPrimary: return primaryCommand();
    case 12:
        if (view == kViewNewProfile || view == kViewWorkshop) {
            if (auto folder = pickFolder(a.window, view == kViewNewProfile ? FolderPurpose::Source
                                                                           : FolderPurpose::ModFolder)) {
                (view == kViewNewProfile ? f.sourceFolder : f.modFolder) = *folder;
                SetWindowTextW(GetDlgItem(a.window, kFieldFolder), wide(*folder).c_str());
            }
        }
        return;
    case 13:
        if (view == kViewNewProfile) f.hd = !f.hd;
        break;
    case 14:
        if (view == kViewNewProfile) f.balancing = toggledBalancingSelection(f.balancing);
        break;
    case 15:
        if (view == kViewNewProfile) return buildView(kViewBalancing);
        break;
    case 16:
        if (view == kViewNewProfile && f.hd) f.draft.displayMode = stepDisplayMode(f.draft.displayMode, 1);
        break;
    case 17:
        if (view == kViewNewProfile || view == kViewWorkshop) f.copySaves = !f.copySaves;
        break;
    case 20:
        if (view != kViewProfiles) break;
        f = newProfileForm(a.profiles.profiles, selectedProfile());
        return buildView(kViewNewProfile);
    case 21:
        if (view != kViewProfiles || !selectedProfile()) break;
        refuseForD61();
        f = rebuildForm(*selectedProfile());
        return buildView(kViewNewProfile);
    case 22:
        if (view != kViewProfiles || !selectedProfile()) break;
        // Renaming moves the profile's folder, in which the game may be running.
        require(!a.gameProcess, u"Bitte zuerst RASENKO 3 beenden.");
        f = FormState{};
        f.draft = *selectedProfile();
        return buildView(kViewRename);
    case 23:
        if (view != kViewProfiles || !selectedProfile()) break;
        return openFolder(joinPath(joinPath(selectedProfile()->folder, u"Spiel"), u"saves"), u"Ordner nicht erreichbar.");
    case 24:
    case 25:
        if (view != kViewProfiles) break;
        if (auto index = pagedSelection(a.profiles.selected, a.profiles.profiles.size(), id == 24 ? -1 : 1))
            return selectProfile(*index);
        return;
    case 26:
    case 27:
        if (view == kViewBalancing) {
            const std::uint32_t count = f.draft.balancingCount == 24 ? 24 : 22;
            f.balancing = id == 26 ? (1u << count) - 1 : 0;
        }
        break;
    case 28:
        if (view != kViewFxp) forumCommand(kForumStartTopic);
        return;
    case 29:
        if (view == kViewSetup && !a.installed) toggleDesktopShortcutOption();
        break;
    case 31:
        if (view == kViewSetup || view == kViewProfiles || view == kViewNewProfile || view == kViewManage)
            return showCatalogue(a.catalogueRow);
        break;
    case 32:
        if (view == kViewCatalogue && moduleRow(a.catalogueRow).topic != 0)
            return forumCommand(moduleRow(a.catalogueRow).topic);
        return;
    case 33:
    case 34:
        if (view == kViewCatalogue) {
            // The rows of the other page, when there is one.
            const int first = a.catalogueRow / kCatalogueRowsPerPage * kCatalogueRowsPerPage;
            const int next = first + (id == 33 ? kCatalogueRowsPerPage : -kCatalogueRowsPerPage);
            if (next >= 0 && next < kCatalogueRows) {
                a.catalogueRow = next;
                return buildView(kViewCatalogue);
            }
        }
        break;
    case 35:
        if (view == kViewCatalogue) return chooseFromCatalogue();
        break;
    case 37:
        if (view == kViewUpdates) {
            if (!a.updateThread.joinable()) startUpdateCheck(updates::startThread);
            return buildView(kViewUpdates);
        }
        return;
    case 39:
        if (view == kViewUpdates) return openFxpReleases();
        return;
    case kCommandUpdateStatus:
        if (view == kViewProfiles || view == kViewManage) return buildView(kViewUpdates);
        break;
    case 40: case 41: case 42: case 43:
        if (view == kViewSetup || view == kViewProfiles || view == kViewCatalogue || view == kViewNewProfile)
            return showCatalogue(id - 40);
        break;
    case 50: case 51: case 52: case 53:
        if (view != kViewProfiles) break;
        if (auto index = buttonSelection(a.profiles.selected, a.profiles.profiles.size(), id - 50))
            return selectProfile(*index);
        return;
    case 60:
        if (view != kViewProfiles || !selectedProfile()) break;
        refuseForD61();
        f = workshopForm(*selectedProfile());
        return buildView(kViewWorkshop);
    case 61:
        if (view == kViewProfiles && selectedProfile() && selectedProfile()->workshop) {
            const Text game = joinPath(selectedProfile()->folder, u"Spiel");
            return openFolder(game, u"Spielordner nicht erreichbar: " + game);
        }
        return;
    case 63:
        if ((view == kViewProfiles || view == kViewUpdates) && selectedProfile()) {
            require(!isD61Profile(*selectedProfile()),
                    u"D6.1 ist ein festes Testprofil. Bitte die Module in einem separaten Profil ändern.");
            return buildView(kViewManage);
        }
        return;
    case kCommandRescue:
        if (view == kViewProfiles)
            if (const Profile* p = selectedProfile()) {
                refuseForD61();
                require(!a.gameProcess, u"Bitte zuerst RASENKO 3 beenden.");
                offerRecovery(*p, u"");
            }
        return;
    case kCommandDelete:
        if (view == kViewProfiles && resyncListOnFailure([&] {
                return deleteProfileCommand(launcherSpace(a.dataFolder, nullptr), a.profiles,
                                            a.gameProcess != nullptr);
            }))
            showReloadedProfiles();
        return;
    case kCommandTrash: {
        HWND button = GetDlgItem(a.window, kCommandTrash);
        RECT r{};
        if (view != kViewProfiles || !button || !GetWindowRect(button, &r)) return;
        if (resyncListOnFailure([&] {
                return restoreMenuCommand(launcherSpace(a.dataFolder, nullptr), a.window, POINT{r.left, r.bottom},
                                          a.profiles, a.gameProcess != nullptr);
            }))
            showReloadedProfiles();
        return;
    }
    case 74:
        if (view == kViewNewProfile) f.fxp = !f.fxp;
        break;
    case 75:
        if (view == kViewNewProfile) return buildView(kViewFxp);
        break;
    case 78:
        if (view == kViewFxp && !f.editsInstalledFxp) {
            f.fxpVersion = f.fxpVersion == u"1.47.1" ? Text(u"1.50") : Text(u"1.47.1");
            if (f.fxpVersion == u"1.47.1") f.fxpOptions &= 3u;
        }
        break;
    case 79: case 80: case 81: case 82: case 83:
        if (view == kViewFxp) f.fxpOptions ^= 1u << (id - 79);
        break;
    case 90:
        if (view != kViewNewProfile) break;
        // Ticking it chooses the two files D6.1 is built from; unticking forgets them.
        if (!f.d61Source) return d61ImportCommand(true);
        f.d61Source = false;
        f.d61RawArchive.clear();
        f.d61BannerSource.clear();
        break;
    case kCommandReplaceLauncher:
        if (a.view == kViewSetup && a.installed) replaceLauncherCommand();
        return;
    case kCommandLauncherUpdate:
        if (a.launcherMode && a.view != kViewBusy) launcherUpdateCommand();
        return;
    default:
        if (view == kViewBalancing && id >= 100 && id < 100 + static_cast<int>(f.draft.balancingCount)) {
            f.balancing = toggleBalancingOption(f.balancing, static_cast<std::uint32_t>(id - 100),
                                                f.draft.balancingCount);
            break;
        }
        if (id == 92 && view == kViewCatalogue) return hdCheckCommand();
        if (id == 85 && view == kViewCatalogue) return d61ImportCommand(a.catalogueFrom == kViewNewProfile);
        if (id == 86 && view == kViewCatalogue) return d61CheckCommand();
        // The catalogue's links to the community's files and the smoothing button and the
        // form's own HD folder belong to content this version does not carry.
        if ((id == 84 || id == 87 || id == 91) && view == kViewCatalogue)
            return showMessage(kNotYetAvailable);
        if (id == 73 && view == kViewNewProfile) return showMessage(kNotYetAvailable);
        break;
    }
    // A toggle or an id without its own action: the view shows the state as it is now.
    if (view == kViewNewProfile || view == kViewBalancing || view == kViewFxp || view == kViewSetup ||
        view == kViewWorkshop)
        buildView(view);
    else
        RedrawWindow(a.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void dispatchCommand(int id) {
    AppState& a = app();
    if (a.view == kViewBusy) return;
    // Has to come before the dispatch: newProfileFlow and renameFlow read only the form and would
    // miss text typed since the last command.
    readFormFields();
    if (a.view == kViewManage) return manage(id);
    frameCommand(id);
}

}  // namespace launcher
