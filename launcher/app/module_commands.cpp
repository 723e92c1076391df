/*
 * Carries out the commands of view 10 on the selected profile. manage sorts a command number in a
 * fixed order: navigation first, then the running-game check, then commands passed on to
 * frameCommand, then those that need a selection. A command ends by redrawing view 10, by filling
 * app().form and opening another view, or by starting a job whose completion step rebuilds the
 * view. Each works on its own copy of the profile, because the list in app() can be replaced
 * before it is done.
 */
#include "launcher/app/module_commands.h"

#include "launcher/app/app_state.h"
#include "launcher/app/commands.h"
#include "launcher/app/content_commands.h"
#include "launcher/app/fxp_commands.h"
#include "launcher/app/game_commands.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/base/require.h"
#include "launcher/content/font_test.h"
#include "launcher/content/hd_check.h"
#include "launcher/content/hd_package_files.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/content/hd_switch.h"
#include "launcher/app/jobs.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"
#include "launcher/install/game_launch.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/view_rules.h"
#include "launcher/install/path_safety.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <memory>
#include <optional>

namespace launcher {

std::optional<Text> pickExistingFile(HWND owner, const wchar_t* title, const wchar_t* filter,
                                     const wchar_t* defaultExtension) {
    wchar_t documents[MAX_PATH] = {};
    const bool hasDocuments =
        SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents));
    // The dialog reads this buffer as the suggested file name before writing the result to it, so
    // it must start with a zero.
    wchar_t path[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    // If the documents folder was not found, null leaves the starting folder to Windows.
    ofn.lpstrInitialDir = hasDocuments ? documents : nullptr;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = defaultExtension;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_HIDEREADONLY;
    // Zero means a cancelled dialog but also a failed one, such as a path that does not fit the
    // buffer; callers get nullopt for both.
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    return fromWide(path);
}

std::optional<Text> pickPackageFile(HWND owner) {
    return pickExistingFile(owner, L"Signiertes Mod-Paket", kPackageFilter, L"r3mod");
}

namespace {

// Changes the list in memory only; the file must already be written. With an empty list the index
// test fails (0 < 0) and nothing happens.
void replaceSelected(const Profile& changed) {
    AppState& a = app();
    if (a.profiles.selected < a.profiles.profiles.size()) a.profiles.profiles[a.profiles.selected] = changed;
}

// "HD" of view 10: the job "HD wechseln" after the question.
void switchHdCommand(const Profile& p) {
    if (!askYesNo(p.hdMode ? u"HD im aktuellen Profil deaktivieren? Eigene HD-Dateien bleiben erhalten."
                           : u"HD im aktuellen Profil aktivieren? Fehlende Dateien werden von GitHub geladen (ca. 304 MiB).")) {
        buildView(kViewManage);
        return;
    }
    // The job outlives this call, so it gets copies of the profile, folder and feed instead of
    // references into app().
    const Text dataFolder = app().dataFolder;
    const std::optional<updates::Feed> feed = app().feed;
    // Shared by both steps: the work fills it in, the completion reads it.
    auto changed = std::make_shared<Profile>();
    runJob(
        u"HD wechseln",
        [p, dataFolder, feed, changed] {
            const ProfileSpace space = launcherSpace(dataFolder, &app().progress);
            HdSwitchSteps steps;
            steps.hdGlCfg = [](TextView game) { normalizeGlCfg(realFileSeam(), game, false); };
            // The pointer refers to the job's own copy of the feed, which lives as long as the
            // work step; it is null when no feed is known.
            steps.firstInstall = modules::firstHdInstall(space, feed ? &*feed : nullptr);
            *changed = switchHd(space, p, steps);
        },
        [p, changed] {
            // The list is reloaded before the view is built, so the view shows the changed
            // profile.
            loadProfileList(profileFolderName(*changed));
            buildView(kViewManage);
            if (changed->hdVersion == u"1.0.28.1" && p.hdVersion != changed->hdVersion) showMessage(kFontTestDone);
            else if (changed->keptOwnImages) showMessage(kOwnImagesKept);
        });
}

void packageCommand(const Profile& p, int id) {
    // Even numbers (66, 68) concern HD, odd ones (67, 69) balancing.
    const bool hd = id % 2 == 0;
    // The lock is tested first, so a locked and inactive module gets the request to release it.
    require((p.lock & (hd ? kLockHd : kLockBalancing)) == 0, u"Bitte zuerst die Version freigeben.");
    require(hd ? p.hdMode : p.balancingMask != 0, u"Bitte die Mod zuerst aktivieren.");
    modulePackageCommand(p, id);
}

}  // namespace

void hdCheckCommand() {
    const Profile* selected = selectedProfile();
    if (!selected) return;
    const Profile p = *selected;
    FileSeam& files = realFileSeam();
    // A "gl.cfg" the launcher does not know is not the borderless HD set-up either: the
    // report says to repair the display, which rewrites it.
    bool displayReady = false;
    try {
        displayReady = normalizeGlCfg(files, joinPath(p.folder, u"Spiel"), true);
    } catch (const Failure&) {
        displayReady = false;
    }
    showMessage(hdCheckText(p.name, displayReady, readHdLog(files, p)));
}

Profile withFlippedLock(FileSeam& files, const Profile& p, std::uint32_t bit) {
    Profile changed = p;
    changed.lock = flippedLock(p.lock, bit);
    const Text path = joinPath(p.folder, u"Fixiert.txt");
    checkSafePath(path);
    // The text is made from the whole lock value, so the file keeps the other bits too. The path
    // check above throws before anything is written.
    files.writeTextAtomic(path, lockFileText(changed.lock));
    return changed;
}

void manage(int id) {
    AppState& a = app();
    // Going back is handled before the game check, so the view can be left while the game runs.
    if (id == kCommandBack || id == kCommandPrimary) return buildView(kViewProfiles);
    if (id == 28) {
        buildView(kViewProfiles);
        return frameCommand(28);
    }
    require(!a.gameProcess, u"Bitte zuerst RASENKO 3 beenden.");
    // Handled like 28 above, but refused while the game runs.
    if (id == 20 || id == 31 || id == 36 || id == 60) {
        buildView(kViewProfiles);
        return frameCommand(id);
    }
    const Profile* selected = selectedProfile();
    if (!selected) return buildView(kViewProfiles);
    // selectedProfile points into the list, which replaceSelected and a reload overwrite; the copy
    // stays valid.
    const Profile p = *selected;
    switch (id) {
    case 64:
    case 65:
    case 76:
        // The file is written before the list changes, so if the write throws, memory still
        // matches the disk.
        replaceSelected(withFlippedLock(realFileSeam(), p, id == 64 ? kLockHd : id == 65 ? kLockBalancing : kLockFxp));
        break;
    case 13:
        // Only switching on waits for the version check, since that is when the feed supplies the
        // files; switching off goes ahead at once.
        if (!p.hdMode)
            require(!a.updateThread.joinable(), u"Die Versionsprüfung läuft noch. Bitte kurz warten und HD erneut wählen.");
        return switchHdCommand(p);
    case 71:
        if (p.hdMode) return changeDisplayMode(p);
        break;
    case 70:
        // A fresh form drops whatever an earlier dialog left behind.
        a.form = FormState{};
        a.form.draft = p;
        a.form.balancing = p.balancingMask;
        a.form.editsProfile = true;
        return buildView(kViewBalancing);
    case 66:
    case 67:
    case 68:
    case 69:
        // Builds the view again itself, or leaves it to the job it starts.
        return packageCommand(p, id);
    case 75:
        require((p.lock & kLockFxp) == 0, u"Bitte FXP zuerst freigeben.");
        a.form = FormState{};
        a.form.draft = p;
        // 1.47.1 is kept only for an installed FXP of that version. With fxpFlags 0 the form
        // starts at 1.50, even if the record still says 1.47.1, and with options 3, the two lowest
        // bits.
        a.form.fxpVersion = p.fxpFlags != 0 && p.fxpVersion == u"1.47.1" ? Text(u"1.47.1") : Text(u"1.50");
        a.form.fxpOptions = p.fxpFlags != 0 ? p.fxpFlags : 3u;
        a.form.editsInstalledFxp = p.fxpFlags != 0;
        a.form.fxpFromManage = true;
        return buildView(kViewFxp);
    case 77:
        return fxpUpdateCommand(p);
    default: break;
    }
    // Reached after a lock change, by 71 without HD and by unknown numbers, which just redraw the
    // view.
    buildView(kViewManage);
}

}  // namespace launcher
