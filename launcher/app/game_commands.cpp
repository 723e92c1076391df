/*
 * Starts the game, watches for its end and offers the display repairs around it. launchSelected
 * fills the one GameSession and mirrors its process handle in app().gameProcess; the window's
 * timer polls that handle and calls finishGame, which clears the mirror and may lead on to
 * offerRecovery. Repair, rescue copy and display change run as jobs whose completions return to
 * the UI thread, where the session may be touched.
 */
#include "launcher/app/game_commands.h"

#include "launcher/app/app_state.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/base/require.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/startup_steps.h"
#include "launcher/install/game_config.h"
#include "launcher/install/game_launch.h"
#include "launcher/install/game_launch_rules.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"

#include <windows.h>

#include <memory>

namespace launcher {
namespace {

// UI thread only. The process handle is mirrored in app().gameProcess, which the window
// and the profile commands consult.
GameSession& session() {
    static GameSession s;
    return s;
}

constexpr char16_t kRepairQuestion[] =
    u"Die Grafikeinstellungen dieses Profils können den Bildschirm auf 640 × 480 umschalten. Anzeige im Profil "
    u"reparieren und starten?\n\nDie gewählte HD-Ansicht bleibt erhalten. Der Launcher sichert vorher das Profil. "
    u"Die Originalinstallation bleibt unverändert.";

// The start waits for the job's completion, so a failed repair shows its error and launches
// nothing.
void runRepairThenStart(const Profile& p) {
    AppState& a = app();
    const Profile started = p;
    const Text dataFolder = a.dataFolder;
    runJob(
        u"HD-Anzeige reparieren",
        [started, dataFolder] {
            // The edits go to the staged folder handed to the callback, not to the profile's own
            // folder.
            changeProfileInPlace(launcherSpace(dataFolder, &app().progress), started, [](Profile&, TextView staged) {
                const Text game = joinPath(staged, u"Spiel");
                FileSeam& files = realFileSeam();
                // With false the call repairs the settings, with true it only tests them, as
                // launchSelected does. The second call therefore confirms the first; if it still
                // fails, the exception ends the job.
                normalizeGlCfg(files, game, false);
                require(normalizeGlCfg(files, game, true), u"HD-Einstellungen konnten nicht geprüft werden.");
            });
        },
        [started] {
            buildView(kViewProfiles);
            const Profile* selected = selectedProfile();
            // The selection may have changed or vanished during the job, so this check must stay
            // ahead of the dereference below.
            requireStartedStillSelected(gameRunning(), selected, started);
            launchSelected(*selected);
        });
}

}  // namespace

bool gameRunning() { return session().process != nullptr; }

// Either answer to the repair question ends this call. After "Ja" the repair's completion calls it
// again, and the settings are tested once more before the game starts.
void launchSelected(const Profile& p) {
    AppState& a = app();
    if (gameRunning()) return;
    if (p.hdMode && !normalizeGlCfg(realFileSeam(), joinPath(p.folder, u"Spiel"), true)) {
        if (askYesNo(kRepairQuestion, MB_ICONWARNING)) runRepairThenStart(p);
        return;
    }
    saveActiveProfile();
    GameSession& s = session();
    // finishGame needs this record after the game has ended, when another profile may be selected.
    s.started = p;
    s.startTick = GetTickCount64();
    startProfileGame(p, s, [](const Profile& q) { checkProfileFiles(q); });
    // Not reached if the start throws: the window then stays open and the timer has no new handle
    // to watch.
    a.gameProcess = s.process;
    ShowWindow(a.window, SW_MINIMIZE);
    // The main button's label says that the game runs ("Spiel läuft").
    if (a.view == kViewProfiles) buildView(kViewProfiles);
}

// The game watch of the 125 ms timer, once the process has ended.
void finishGame() {
    AppState& a = app();
    GameSession& s = session();
    const std::optional<GameEnd> end = endGameIfFinished(s, GetTickCount64());
    if (!end) return;
    // Cleared before the view is rebuilt, because createViewControls takes its "game running"
    // state from this handle.
    a.gameProcess = nullptr;
    ShowWindow(a.window, SW_RESTORE);
    if (a.view == kViewProfiles) buildView(kViewProfiles);
    else RedrawWindow(a.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    // The rescue is offered for the profile that was started, and just when it ended early, uses
    // HD and the profile view is showing.
    if (end->early && s.started.hdMode && a.view == kViewProfiles) offerRecovery(s.started, earlyExitLead(end->exitCode));
}

void offerRecovery(const Profile& p, TextView lead) {
    AppState& a = app();
    // The copy reads the running game's folder, whose files the game holds open (its
    // runtime lock among them): refused before the question, not by a failed copy after it.
    require(!gameRunning(), u"Bitte zuerst RASENKO 3 beenden.");
    if (!rescueOffered(p)) return;
    if (!askYesNo(rescueQuestion(lead), MB_ICONINFORMATION | MB_DEFBUTTON2)) return;
    // Picked against the loaded list on the UI thread; the job receives the finished name.
    const Text name = rescueProfileName(p.name, a.profiles.profiles);
    const Text dataFolder = a.dataFolder;
    auto made = std::make_shared<Profile>();
    runJob(
        u"Fensterprofil anlegen",
        [p, name, dataFolder, made] { *made = createWindowProfile(launcherSpace(dataFolder, &app().progress), p, name); },
        [made] {
            // The reload selects the new copy, so saveActiveProfile at the end remembers that copy
            // and not `p`.
            loadProfileList(profileFolderName(*made));
            buildView(kViewProfiles);
            saveActiveProfile();
        });
}

void changeDisplayMode(const Profile& p) {
    AppState& a = app();
    require(!gameRunning(), u"Bitte zuerst RASENKO 3 beenden.");
    if (!p.hdMode) return;
    // Computed once, so the mode named in the question is the one the job applies.
    const int mode = stepDisplayMode(p.displayMode, 1);
    if (!askYesNo(displayChangeQuestion(mode))) return;
    const Text dataFolder = a.dataFolder;
    auto changed = std::make_shared<Profile>();
    runJob(
        u"Anzeige ändern",
        [p, mode, dataFolder, changed] { *changed = applyDisplayMode(launcherSpace(dataFolder, &app().progress), p, mode); },
        [changed] {
            loadProfileList(profileFolderName(*changed));
            buildView(app().returnView);
        });
}

}  // namespace launcher
