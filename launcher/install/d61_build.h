#pragma once
// The two ways D6.1 goes into a profile, both into a new profile only: the D6.1 test
// profile copied from an existing profile ("Bundesliga D6.1 importieren"), and the D6.1
// content step of a new profile built from the original installation. Both work in the
// staged folder of `createProfile`: a failure at any step removes it and no profile appears.
// Platform-free: the file steps go through the space's file seam, the module data, the FXP
// script and the shim resource come from the caller.
#include "launcher/base/text.h"
#include "launcher/content/d61_module.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

#include <functional>
#include <optional>

namespace launcher {

// What the user chose for D6.1, and where the build takes the rest from.
struct D61Build {
    Text rawArchive;    // the chosen "RF-Rohfile 2026/27" ZIP
    Text bannerSource;  // "R3_25-26.exe", or the folder of the chosen "kom1.bmp"
    fxp::ScriptSource fxpScript;  // the FXP patch scripts (only asked for a record with FXP)
    const d61::Tables* tables = nullptr;  // null: the build data's
    const d61::Tables& table() const { return tables ? *tables : d61::builtInTables(); }
};

inline constexpr char16_t kD61TestProfileReady[] =
    u"D6.1 ist als Testprofil bereit. Nur Deutschland ohne Nebenländer wählen. Neue Karriere beginnen. Alle 518 "
    u"RF-Bilder wurden geprüft.";
inline constexpr char16_t kD61NewProfileReady[] =
    u"D6.1 ist bereit. Bitte mit Deutschland ohne Nebenländer eine neue Karriere starten.";

// The job "Bundesliga D6.1 importieren": the source profile and the chosen files are
// checked, `moduleData` is asked for the module data (the launcher: `openModulePackage`
// (`bundesliga::fetchModule` ())), then the test profile `name` is built from a copy of the
// source's game without save games. Returns the new profile with its final folder.
Profile buildD61TestProfile(const ProfileSpace& space, const Profile& source, TextView name, const D61Build& build,
                            const std::function<Bytes()>& moduleData);

// The D6.1 content step of a new profile (run by `buildSelected`'s content callback on the
// staged game folder `game` of `work`): the font test when the profile is at HD 1.0.28
// with its shim (`resource` gives resource 9002), then the source check, the pictures,
// D6.1 and the profile check. `data` is the module data fetched before the build started.
void applyD61Content(FileSeam& files, Profile& work, TextView game, const D61Build& build, const Bytes& data,
                     const std::function<std::optional<Bytes>(int id)>& resource);
// The same reporting its progress from 0 to 100.
void applyD61Content(FileSeam& files, Profile& work, TextView game, const D61Build& build, const Bytes& data,
                     const std::function<std::optional<Bytes>(int id)>& resource, const d61::Progress& progress);

// The same as `buildSelected`'s callback over the space's seam, its progress between the
// content steps before it and the end of the build (55 to 96).
ProfileCallback d61ContentCallback(const ProfileSpace& space, D61Build build, Bytes data,
                                   std::function<std::optional<Bytes>(int id)> resource);

// The launcher's wiring (Win32 shell): the FXP scripts through `fxp::package` in
// `dataFolder`, the module data through `bundesliga::fetchModule` and `openModulePackage`,
// resource 9002 out of the launcher's own program.
D61Build launcherD61Build(TextView dataFolder, TextView rawArchive, TextView bannerSource);
Bytes fetchD61ModuleData();
Profile buildD61TestProfile(const ProfileSpace& space, const Profile& source, TextView name, TextView rawArchive,
                            TextView bannerSource);
ProfileCallback d61ContentCallback(const ProfileSpace& space, TextView rawArchive, TextView bannerSource,
                                   Bytes data);

}  // namespace launcher
