#include "launcher/app/fxp_commands.h"

#include "launcher/app/app_state.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/app/view_rules.h"
#include "launcher/base/require.h"
#include "launcher/content/fxp_apply.h"
#include "launcher/content/fxp_package.h"
#include "launcher/content/fxp_patch.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"

#include <windows.h>

#include <memory>

namespace launcher {
namespace {

void runFxpJob(const char16_t* caption, const Profile& p, std::uint32_t flags, TextView version) {
    const Text dataFolder = app().dataFolder;
    const Text v(version);
    auto changed = std::make_shared<Profile>();
    // A failed job returns to the module view, as every job started for a module does.
    buildView(kViewManage);
    runJob(
        caption,
        [p, flags, v, dataFolder, changed] {
            const ProfileSpace space = launcherSpace(dataFolder, &app().progress);
            *changed = fxp::changeFxp(space, p, flags, v, [&](bool older) { return fxp::package(dataFolder, older); });
        },
        [changed] {
            loadProfileList(profileFolderName(*changed));
            buildView(kViewManage);
        });
}

}  // namespace

std::function<void(Profile&, TextView, std::uint32_t, TextView)> fxpBuildStep(const ProfileSpace& space) {
    FileSeam* files = &space.files;
    const Text dataFolder = space.dataFolder;
    return [files, dataFolder](Profile& work, TextView game, std::uint32_t flags, TextView version) {
        fxp::applyFxp(*files, game, work, flags, false, version,
                      [&](bool older) { return fxp::package(dataFolder, older); });
    };
}

void fxpChangeCommand(const Profile& p, std::uint32_t flags, TextView version) {
    require((p.lock & kLockFxp) == 0, u"Bitte FXP zuerst freigeben.");
    // Nothing to change: no job, no copy of the profile.
    if (flags == p.fxpFlags && (flags == 0 || version == p.fxpVersion)) return buildView(kViewManage);
    runFxpJob(u"FXP ändern", p, flags, version);
}

void fxpUpdateCommand(const Profile& p) {
    // FXP 1.50 replaces an installed 1.47.1 only where the patch can apply: a locked FXP,
    // or a profile not on 1.47.1, is not changed.
    require(p.fxpFlags != 0 && p.fxpVersion == u"1.47.1" && (p.lock & kLockFxp) == 0, fxp::kFxpMismatch);
    if (!askYesNo(u"FXP 1.50 von GitHub laden und im aktuellen Profil installieren? Die bisherige Auswahl bleibt "
                  u"erhalten.",
                  MB_ICONQUESTION | MB_DEFBUTTON2)) {
        buildView(kViewManage);
        return;
    }
    runFxpJob(u"FXP aktualisieren", p, p.fxpFlags, u"1.50");
}

}  // namespace launcher
