/*
 * Runs the two steps of the mod workshop as jobs. Each command requires a selected profile, no
 * running game and an acceptable name, then copies what it needs out of the shared app state and
 * gives runJob a work step and a completion step that share one result object. The preview's
 * completion step stores the plan in the form state, and the build command takes it from there, so
 * a preview has to come before a build.
 */
#include "launcher/app/workshop_commands.h"

#include "launcher/app/app_state.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/view_rules.h"
#include "launcher/base/require.h"
#include "launcher/content/workshop.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"

#include <memory>

namespace launcher {
namespace {

// The name of the new copy, checked before anything is read: a refused name takes the
// focus into the name field of view 8. In view 9 the name is the one checked there.
void checkWorkshopName() {
    AppState& a = app();
    try {
        checkProfileName(a.form.draft.name, a.profiles.profiles, nullptr);
    } catch (const Failure&) {
        // The name field may not exist in the view on screen; the refusal is then passed on
        // without moving the focus.
        if (HWND field = GetDlgItem(a.window, kFieldName)) {
            SetFocus(field);
            SendMessageW(field, EM_SETSEL, 0, -1);
        }
        throw;
    }
}

// Plan, report text and the three counts are cleared together, so that numbers of an earlier plan
// never stand beside another one.
void discardPreview(FormState& f) {
    f.workshopPlan = WorkshopPlan{};
    f.previewText.clear();
    f.previewNew = f.previewReplaced = f.previewIdentical = 0;
}

}  // namespace

void workshopPreviewCommand() {
    AppState& a = app();
    const Profile* p = selectedProfile();
    if (!p) return buildView(kViewProfiles);
    // The preview reads the profile's files, which a running game holds open.
    require(!a.gameProcess, u"Bitte zuerst RASENKO 3 beenden.");
    checkWorkshopName();
    // The old preview goes only after every check has passed: a refused name leaves it intact,
    // while a started job can no longer be confused with its predecessor's plan.
    discardPreview(a.form);
    const Profile source = *p;
    const Text folder = a.form.modFolder, dataFolder = a.dataFolder;
    auto plan = std::make_shared<WorkshopPlan>();
    runJob(
        u"Vorschau vorbereiten",
        [source, folder, dataFolder, plan] {
            *plan = prepareWorkshopPlan(launcherSpace(dataFolder, &app().progress), source, folder);
        },
        [plan] {
            FormState& f = app().form;
            // The moved plan now lives in the form, so the report and the counts below read it
            // there and no longer through the shared pointer.
            f.workshopPlan = std::move(*plan);
            f.previewText = workshopReport(f.workshopPlan, false);
            f.previewNew = f.workshopPlan.created();
            f.previewReplaced = f.workshopPlan.replaced;
            f.previewIdentical = f.workshopPlan.identical;
            buildView(kViewPreview);
        });
}

void workshopBuildCommand() {
    AppState& a = app();
    const Profile* p = selectedProfile();
    if (!p) return buildView(kViewProfiles);
    require(!a.gameProcess, u"Bitte zuerst RASENKO 3 beenden.");
    checkWorkshopName();
    const Profile source = *p;
    const WorkshopPlan plan = a.form.workshopPlan;
    const Text name = a.form.draft.name, dataFolder = a.dataFolder;
    const bool copySaves = a.form.copySaves;
    auto made = std::make_shared<Profile>();
    runJob(
        u"Testprofil erstellen",
        [source, plan, name, copySaves, dataFolder, made] {
            *made = buildWorkshopProfile(launcherSpace(dataFolder, &app().progress), source, plan, name, copySaves);
        },
        [made] {
            // The plan stays in the form until this completion step, and is dropped here because
            // the profile made from it now exists.
            discardPreview(app().form);
            loadProfileList(profileFolderName(*made));
            buildView(kViewProfiles);
            saveActiveProfile();
        });
}

}  // namespace launcher
