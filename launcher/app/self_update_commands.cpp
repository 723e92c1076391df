/*
 * Runs first installation, replacement and update of the launcher as jobs. Installation and
 * replacement take their input from ownSource and share finishSetupJob, which starts the installed
 * program and closes this window. The update works from the feed instead: its job stages an
 * archive and its completion hands that over. Job data sits in shared pointers because both steps
 * run after the command has returned.
 */
#include "launcher/app/self_update_commands.h"

#include "launcher/app/app_state.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/app/startup_rules.h"
#include "launcher/install/launcher_install.h"
#include "launcher/updates/self_update.h"
#include "launcher/updates/signature.h"

#include <windows.h>

#include <memory>

namespace launcher {

namespace {

bool shortcutOption = true;

std::string resourceBytes(int id) {
    HINSTANCE instance = app().instance;
    HRSRC res = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL data = res ? LoadResource(instance, res) : nullptr;
    const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
    require(bytes != nullptr, u"Programmressource fehlt.");
    // The size is passed explicitly because a resource may contain zero bytes and has no
    // terminator.
    return std::string(bytes, SizeofResource(instance, res));
}

LauncherSource ownSource() {
    AppState& a = app();
    // A missing resource throws here, before any job is started.
    return LauncherSource{a.dataFolder, a.modulePath, resourceBytes(11), resourceBytes(9001), resourceBytes(9003)};
}

// Both setup jobs end alike: the installed launcher takes over and the setup closes.
void finishSetupJob() {
    AppState& a = app();
    // Set before the view is rebuilt. If the start below fails, the window stays open and button
    // 11 now takes the replace path.
    a.installed = true;
    buildView(kViewSetup);
    if (shortcutOption && !createDesktopShortcut(a.dataFolder))
        showMessage(u"Installation abgeschlossen. Die Desktopverknüpfung konnte nicht angelegt werden oder existiert bereits.");
    try {
        // Closing the handle does not end the started program.
        CloseHandle(startProgram(joinPath(a.dataFolder, kInstalledProgramName), u""));
    } catch (const Failure& f) {
        showMessage(f.text);
        return;
    }
    DestroyWindow(a.window);
}

}  // namespace

bool desktopShortcutOption() { return shortcutOption; }

void toggleDesktopShortcutOption() {
    shortcutOption = !shortcutOption;
    if (app().view == kViewSetup) buildView(kViewSetup);
}

void setupPrimaryCommand() {
    AppState& a = app();
    if (a.installed) {
        replaceLauncherCommand();
        return;
    }
    auto source = std::make_shared<LauncherSource>(ownSource());
    runJob(u"Fan Edition installieren", [source] { installLauncher(realFileSeam(), *source, app().progress); },
           finishSetupJob);
}

void replaceLauncherCommand() {
    // A replacement creates no desktop link: finishSetupJob tests this option before trying.
    shortcutOption = false;
    auto source = std::make_shared<LauncherSource>(ownSource());
    runJob(u"Launcher prüfen", [source] { replaceInstalledLauncher(realFileSeam(), *source, app().progress); },
           finishSetupJob);
}

void launcherUpdateCommand() {
    AppState& a = app();
    // Also guards the dereference of the feed below.
    require(a.feed.has_value() && updates::updateOffered(*a.feed), u"Kein gültiges neueres Setup verfügbar.");
    auto feed = std::make_shared<updates::Feed>(*a.feed);
    auto archive = std::make_shared<Text>();
    const Text dataFolder = a.dataFolder;
    runJob(
        u"Launcher von GitHub laden",
        [feed, archive, dataFolder] {
            *archive = updates::stage(*feed, dataFolder, updates::fetchSetup(*feed), app().progress);
        },
        [feed, archive] {
            AppState& s = app();
            // Comes before the window is destroyed, so an exception here leaves the program open.
            updates::handOverUpdate(*feed, *archive, s.modulePath, s.updateThread.joinable());
            DestroyWindow(s.window);
        });
}

}  // namespace launcher
