/*
 * Turns the module, Balancing and HD commands into background jobs. The UI thread first settles
 * what a job needs: the profile, the file or feed offer, and for packages the user's consent.
 * Copies of these values go into the work lambda, which produces the changed Profile on the job
 * thread and stores it in an object shared with the completion. finishJob joins that thread before
 * it calls the completion, so the handover needs no lock. finishContentJob then reloads the list
 * and rebuilds the view.
 */
#include "launcher/app/content_commands.h"

#include "launcher/app/app_state.h"
#include "launcher/app/commands.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/app/module_commands.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/view_rules.h"
#include "launcher/base/numbers.h"
#include "launcher/base/require.h"
#include "launcher/content/content_updates.h"
#include "launcher/content/mod_package.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"

#include <windows.h>

#include <memory>
#include <optional>

namespace launcher {

namespace {

// Begins with a space because it is appended straight to a file name, a version or " von GitHub",
// as in "HD " + "1.0.20" + this text.
const char16_t kInstallEnd[] = u" im aktuellen Profil installieren? Spielstände und persönliche Einstellungen bleiben erhalten.";

// The questions preselect "Nein".
bool ask(TextView question) { return askYesNo(question, MB_ICONINFORMATION | MB_DEFBUTTON2); }

// A comparison that throws Failure counts as not newer, so a version that cannot be compared gives
// feedOffer a plain answer instead of ending the command with an error.
bool newer(TextView a, TextView b) {
    try {
        return versionNewer(a, b);
    } catch (const Failure&) {
        return false;
    }
}

// The package the feed offers for the module of `p`, as the version to request and the
// archive id; nullopt when it offers nothing newer this launcher can apply. HD 1.0.20
// needs no archive: it comes from the launcher's own resources.
struct Offer {
    Text version;
    // 0 means no archive to fetch; the question then leaves out " von GitHub".
    long long id = 0;
};
// selectedModsPlan decides on a copy of the profile, so clearing the lock for the question does
// not reach `p`.
std::optional<Offer> feedOffer(const Profile& p, bool hd) {
    const std::optional<updates::Feed>& feed = app().feed;
    if (!feed) return std::nullopt;
    Profile probe = p;
    probe.lock = 0;  // the lock was checked before; the offer is about versions
    const modules::ModSelection s = modules::selectedModsPlan(probe, *feed, true);
    if (hd) {
        if (s.hd) return Offer{feed->hd, feed->hdId};
        // Reached when the plan selected no HD. With the profile on 1.0.19 and the feed naming HD
        // 1.0.20, archive id 0 and launcher 0.7.2, the offer is made with id 0; if the feed names
        // launcher 0.7.3, there is none.
        if (feed->hdId == 0 && feed->hd == u"1.0.20" && newer(feed->hd, p.hdVersion) &&
            !newer(feed->launcher, u"0.7.2"))
            return Offer{feed->hd, 0};
        return std::nullopt;
    }
    if (s.balancing) return Offer{feed->balancing, feed->balancingId};
    return std::nullopt;
}

// After a content update: the list shows the changed profile, the module view returns,
// and a kept own picture is said.
void finishContentJob(const Profile& changed, int view) {
    // The list comes first because buildView creates its controls from the loaded profiles. The
    // message comes last, so its box stands over the finished view.
    loadProfileList(profileFolderName(changed));
    buildView(view);
    if (changed.keptOwnImages) showMessage(kOwnImagesKept);
}

// A package file the user picked: at most the largest package is read, through one
// handle; anything else is no package.
Bytes readPackageFile(TextView path) {
    std::string bytes;
    const ReadStatus s = realFileSeam().readFile(path, modules::kMaxPackageSize, [&](std::string_view piece) {
        bytes.append(piece);
    });
    // Pieces may already have been appended when a read fails; throwing here discards them, so a
    // partial package is not passed on.
    require(s == ReadStatus::ok, modules::kPackageBroken);
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

// The id carries two choices. Even ids (66, 68) mean HD and odd ones (67, 69) Balancing; 66 and 67
// take a file, the others the feed's offer. A cancelled dialog, a "Nein" or a missing offer
// rebuilds the module view without starting a job.
void modulePackageCommand(const Profile& p, int id) {
    const bool hd = id % 2 == 0;
    const Text module = hd ? u"HD " : u"Balancing ";
    const Text dataFolder = app().dataFolder;
    // Work and completion are separate lambdas. A Profile captured by value would give each its
    // own object; the shared pointer lets the completion see what the work stored.
    auto changed = std::make_shared<Profile>();
    auto done = [changed] { finishContentJob(*changed, kViewManage); };
    if (id == 66 || id == 67) {
        const std::optional<Text> file = pickPackageFile(app().window);
        if (!file) return buildView(kViewManage);
        if (!ask(module + u"aus „" + leafOf(*file) + u"“" + kInstallEnd)) return buildView(kViewManage);
        const Text path = *file;
        runJob(
            u"Mod aktualisieren",
            [p, hd, path, dataFolder, changed] {
                const ProfileSpace space = launcherSpace(dataFolder, &app().progress);
                // Read inside the job, so a broken package takes the normal failure path:
                // finishJob returns to the previous view and shows the text.
                const Bytes package = readPackageFile(path);
                *changed = modules::updateModule(space, p, !hd, package, u"");
            },
            done);
        return;
    }
    const std::optional<Offer> offer = feedOffer(p, hd);
    if (!offer) {
        showMessage(u"Kein neuerer Stand verfügbar. Für lokale Pakete „Datei …“ wählen.");
        return buildView(kViewManage);
    }
    const Text from = offer->id != 0 ? Text(u" von GitHub") : Text();
    if (!ask(module + offer->version + from + kInstallEnd)) return buildView(kViewManage);
    const Offer o = *offer;
    runJob(
        u"Mod aktualisieren",
        [p, hd, o, dataFolder, changed] {
            const ProfileSpace space = launcherSpace(dataFolder, &app().progress);
            if (hd) {
                *changed = modules::updateHD(space, p, o.version, o.id);
            } else {
                // Balancing alone reaches this branch, hence the constant true where the file
                // route passes !hd.
                const Bytes package = modules::download(true, o.id);
                *changed = modules::updateModule(space, p, true, package, o.version);
            }
        },
        done);
}

void balancingOptionsDone() {
    AppState& a = app();
    const Profile* selected = selectedProfile();
    // The options belong to the profile the form was opened for. If another one is selected by
    // now, they are dropped rather than applied to the wrong profile.
    if (!selected || selected->folder != a.form.draft.folder) return buildView(kViewManage);
    const Profile p = *selected;
    const std::uint32_t mask = a.form.balancing;
    if (mask == p.balancingMask) return buildView(kViewManage);
    const Text dataFolder = a.dataFolder;
    auto changed = std::make_shared<Profile>();
    runJob(
        u"Balancing ändern",
        [p, mask, dataFolder, changed] {
            const ProfileSpace space = launcherSpace(dataFolder, &app().progress);
            *changed = modules::changeBalancingOptions(space, p, mask);
        },
        [changed] { finishContentJob(*changed, kViewManage); });
}

void startHdSyncIfDue() {
    AppState& a = app();
    // Nobody asked for this job, so each obstacle ends it silently. A disabled window means a
    // modal box is open, and a joinable job thread would make runJob throw.
    if (a.view != kViewProfiles || !IsWindowEnabled(a.window) || a.jobThread.joinable() || a.gameProcess) return;
    const Profile* selected = selectedProfile();
    // The feed test must stay ahead of `&*a.feed`, since an empty optional may not be
    // dereferenced.
    if (!selected || !a.feed || !modules::hdSyncDue(*selected, &*a.feed)) return;
    const Profile p = *selected;
    const Text version = a.feed->hd;
    const long long id = a.feed->hdId;
    const Text dataFolder = a.dataFolder;
    auto changed = std::make_shared<Profile>();
    runJob(
        u"HD-Grafiken abgleichen",
        [p, version, id, dataFolder, changed] {
            const ProfileSpace space = launcherSpace(dataFolder, &app().progress);
            *changed = modules::updateHD(space, p, version, id);
        },
        [changed] { finishContentJob(*changed, kViewProfiles); });
}

modules::ModsStep profileBuildMods(const ProfileSpace& space) { return modules::selectedMods(space, true); }

}  // namespace launcher
