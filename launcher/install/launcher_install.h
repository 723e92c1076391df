#pragma once
// Installing the launcher into its data folder, replacing an older installed launcher,
// and the desktop link. The folder steps go through the file seam, so a test can stop an
// installation at any step and see that a half data folder never appears. Failures throw
// the finished German message (`Failure`); nothing here shows a dialog.
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"

#include <atomic>
#include <optional>
#include <string>

namespace launcher {

inline constexpr char16_t kInstalledProgramName[] = u"Rasenko3-HD-Fan-Edition.exe";
inline constexpr char16_t kDesktopLinkName[] = u"RASENKO 3 HD - Fan Edition.lnk";

struct LauncherSource {
    Text dataFolder;      // ...\Rasenko3-HD-Fan
    Text program;         // the running program file
    std::string lodepngLicence;  // RCDATA 11
    std::string bzip2Licence;    // RCDATA 9001
    std::string deflateLicence;  // RCDATA 9003 (9002 is the built-in shim build)
};

// The build part of the kept file name ("Rasenko3-HD-0." + build + ".bak") of an earlier
// launcher build with this SHA-256, from the build data; none for an unknown program.
std::optional<Text> earlierLauncherBuild(TextView sha256);

// The temporary name a kept program is copied under before it is renamed into place:
// kept name + ".part-" + process id + "-" + tick.
Text keptTempName(TextView keptName, std::uint32_t processId, std::uint64_t tick);
// True for a temporary file of a replacement: such a kept program on its way in, or the
// new program's ".update-" + process id + ".tmp".
bool isReplacementTempName(TextView name);
// Removes the replacement's temporary files that a replacement cut short (a crash, a
// kill) left in the data folder; runs before every replacement.
void removeLeftReplacementTemps(FileSeam& files, TextView dataFolder);

// Job "Fan Edition installieren": the whole installation staged in data folder +
// ".neu-" + process id and put in place by one rename.
void installLauncher(FileSeam& files, const LauncherSource& source, std::atomic<int>& progress);

// Job "Launcher prüfen": replaces an installed launcher of a known earlier build by the
// running program, keeping the old program file as "Rasenko3-HD-0." + build + ".bak"
// (copied under a temporary name and renamed into place whole).
void replaceInstalledLauncher(FileSeam& files, const LauncherSource& source, std::atomic<int>& progress);

// The desktop link to the installed launcher through the shell's link interface; true
// only when a new link was saved (an existing one is left alone). COM must be initialised.
bool createDesktopShortcut(TextView dataFolder);

// desktop folder\"RASENKO 3 HD - Fan Edition.lnk", or empty when the folder is unknown.
Text desktopLinkPath();

}  // namespace launcher
