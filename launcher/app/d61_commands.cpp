/*
 * Runs the D6.1 import and check commands. Refusals, file dialogs and questions happen on the UI
 * thread; the long work then runs as a job on copies of what was chosen. For the new-profile form
 * the import starts no job: it stores the two paths, and d61BuildStep turns such paths into the
 * content step of the later build.
 */
#include "launcher/app/d61_commands.h"

#include "launcher/app/app_state.h"
#include "launcher/app/d61_rules.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/app/module_commands.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/view_rules.h"
#include "launcher/base/require.h"
#include "launcher/content/d61_module.h"
#include "launcher/content/d61_source.h"
#include "launcher/install/d61_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile_list.h"

#include <windows.h>

#include <memory>
#include <optional>

namespace launcher {
namespace {

// An existing file of the dialog's one type, starting in the user's documents (where the
// community's downloads land); nullopt when the user cancelled.
std::optional<Text> pickFile(const wchar_t* title, const wchar_t* filter) {
    // The filter holds embedded NULs and must travel as a raw pointer. Its written final \0 and
    // the literal's own terminator together form the double NUL that ends a dialog filter.
    return pickExistingFile(app().window, title, filter);
}

// The questions preselect "Nein".
bool ask(TextView question) { return askYesNo(question, MB_ICONINFORMATION | MB_DEFBUTTON2); }

std::atomic<int>* jobProgress() { return &app().progress; }

// The returned callback runs on the job thread while the busy view is repainted by timer, so the
// percentage passes through the atomic.
d61::Progress progressOfJob() {
    return [](int percent) { jobProgress()->exchange(percent); };
}

// Shows the list with the profile `made` selected and remembers it.
void showMadeProfile(const Profile& made) {
    AppState& a = app();
    // Forgets the HD check waiting for onUpdateCheckDone, because the selection moves to the new
    // profile.
    a.pendingHdCheck.clear();
    loadProfileList(profileFolderName(made));
    buildView(kViewProfiles);
    if (!a.profiles.profiles.empty()) saveActiveProfile();
}

}  // namespace

// Refusals come before the first dialog, and the archive is checked before the banner file is
// asked for, so the user learns of a problem early. The form is written after both files have been
// accepted; cancelling at any step leaves it as it was.
void d61ImportCommand(bool forForm) {
    AppState& a = app();
    Profile source;
    if (forForm) {
        require(!a.form.copySaves, kD61NoSaves);
    } else {
        const Profile* p = selectedProfile();
        require(p && !a.gameProcess, kD61NeedsProfile);
        checkD61Source(*p);
        // A copy, because the dialogs below pump messages and the list behind the pointer may
        // change meanwhile.
        source = *p;
    }
    FileSeam& files = realFileSeam();
    const std::optional<Text> archive =
        pickFile(L"RF-Rohfile 2026/27 als ZIP wählen", L"RF-Rohfile 2026/27\0*.zip\0");
    if (!archive) return;
    checkRawArchive(files, *archive);
    if (!ask(kD61Question)) return;
    const std::optional<Text> banners = pickFile(L"RF 2025/26 von tiefblick · R3_25-26.exe oder kom1.bmp",
                                                 L"RF-Banden 2025/26\0*.exe;kom1.bmp\0");
    if (!banners) return;
    // A "kom1.bmp" names its folder; anything else must be the community's program itself.
    const Text bannerSource = d61::bannerSourceOf(*banners);
    // For "R3_25-26.exe" the source equals the picked path and the program is checked; for
    // "kom1.bmp" it is the folder, so this check is skipped.
    if (bannerSource == *banners) checkBannerProgram(files, *banners);

    if (forForm) {
        a.form.d61Source = true;
        a.form.d61RawArchive = *archive;
        a.form.d61BannerSource = bannerSource;
        return buildView(kViewNewProfile);
    }
    if (!ask(d61CopyQuestion(source.name))) return;
    // Chosen from the loaded list before the job starts: if "Bundesliga D6.1 (Test)" is taken, the
    // copy becomes "Bundesliga D6.1 (Test) 2".
    const Text name = d61TestProfileName(a.profiles.profiles);
    const Text dataFolder = a.dataFolder, rawArchive = *archive;
    auto made = std::make_shared<Profile>();
    runJob(
        kD61ImportJob,
        [source, name, rawArchive, bannerSource, dataFolder, made] {
            *made = buildD61TestProfile(launcherSpace(dataFolder, jobProgress()), source, name, rawArchive,
                                        bannerSource);
        },
        [made] {
            showMadeProfile(*made);
            showMessage(kD61TestProfileReady);
        });
}

void d61CheckCommand() {
    AppState& a = app();
    // Coming from the setup view, a selected profile is ignored and the user picks a program file.
    // A selected profile that is not D6.1 leads there too.
    const Profile* p = a.catalogueFrom != kViewSetup ? selectedProfile() : nullptr;
    // Reads returnView when it runs, since runJob sets that value only after this lambda is made.
    auto passed = [] {
        buildView(app().returnView);
        showMessage(kD61CheckPassed);
    };
    if (p && isD61Profile(*p)) {
        require(!a.gameProcess, u"Bitte zuerst RASENKO 3 beenden.");
        const Profile record = *p;
        runJob(
            kD61ProfileCheckJob,
            [record] {
                FileSeam& files = realFileSeam();
                // Either check fails by throwing, which skips the rest and keeps `passed` from
                // running.
                checkProfileFiles(files, record);
                checkD61Profile(files, record, progressOfJob());
            },
            passed);
        return;
    }
    const std::optional<Text> program =
        pickFile(L"Im Bundesliga-Testprofil Spiel\\rasenko3.exe wählen", L"Bundesliga-Testprofil\0rasenko3.exe\0");
    if (!program) return;
    const Text path = *program;
    runJob(
        kD61FileCheckJob, [path] { checkD61ProgramFile(realFileSeam(), path, progressOfJob()); }, passed);
}

// The fetch is an argument and so finishes before the callback exists. Moved into the callback, a
// failed download would surface in the middle of a build.
ProfileCallback d61BuildStep(const ProfileSpace& space, TextView rawArchive, TextView bannerSource) {
    return d61ContentCallback(space, rawArchive, bannerSource, fetchD61ModuleData());
}

}  // namespace launcher
