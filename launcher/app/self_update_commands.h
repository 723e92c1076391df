#pragma once
// The commands that install, replace and update the launcher itself: the setup view's
// main button (11, 30), the desktop-link option (29) and the update view's "Update …"
// (38). Each runs its work as a job and ends the program when it hands over to another
// launcher.

namespace launcher {

inline constexpr int kCommandShortcutOption = 29;
inline constexpr int kCommandReplaceLauncher = 30;
inline constexpr int kCommandLauncherUpdate = 38;

// The desktop-link option shown on the setup view while no launcher is installed.
bool desktopShortcutOption();
void toggleDesktopShortcutOption();

// Button 11 on the setup view: installs, or (installed) issues command 30.
void setupPrimaryCommand();
// Command 30: "Öffnen / aktualisieren".
void replaceLauncherCommand();
// Command 38: downloads the offered launcher, starts the update helper and ends.
void launcherUpdateCommand();

}  // namespace launcher
