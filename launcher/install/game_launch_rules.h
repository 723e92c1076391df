#pragma once
// Rules of a game start, over bytes and texts only: the launch copy of the program (its
// name, the patch that makes the game use its working folder, the PE checksum), the
// names of the files written beside it, the early-exit rule of the game watch and the
// name of the window-mode rescue profile.
#include "launcher/base/text.h"
#include "launcher/profiles/profile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// "RF-Profil-" + the first 12 characters of the program's digest + ".exe".
Text launchCopyName(TextView exeDigest);
// The DirectDraw compatibility layer finds its configuration by the running program's
// name: "DDrawCompat-" + the launch copy's name without ".exe" + ".ini".
Text launchCompatConfigName(TextView launchName);

// The temporary name a launch file is written under before it is renamed into place:
// the final name + ".part-" + process id + "-" + tick. A copy cut short by a crash or a
// kill then never carries the name the next start checks.
Text launchTempName(TextView finalName, std::uint32_t processId, std::uint64_t tick);
// True for such a temporary name of a launch copy or its companion, of any process.
bool isLaunchTempName(TextView name);

// The standard PE image checksum: 16-bit little-endian words summed with end-around
// carry, the four bytes at `field` skipped, a trailing odd byte as a word of its own,
// plus the file length.
std::uint32_t peChecksum(std::string_view bytes, std::size_t field);

// The launch copy of `exe` by the build's launch-patch table: size range and every
// required pattern checked, the code bytes written and the checksum corrected. Throws
// "Unbekannter Spielpfad im Programm. Profilstart abgebrochen." for any mismatch (also
// when the build data has no usable table).
std::string makeLaunchCopy(std::string exe);

// A game that ends with a code other than 0 within this time after its start counts as
// an early exit.
inline constexpr std::uint64_t kEarlyExitMs = 60000;
bool isEarlyExit(std::uint32_t exitCode, std::uint64_t startTick, std::uint64_t endTick,
                 std::uint64_t limitMs = kEarlyExitMs);
// Lead of the rescue offer after an early exit.
Text earlyExitLead(std::uint32_t exitCode);

// The start after the display repair goes on only for the profile it was asked for: no
// game may run by then, and the selection must still be that profile's folder. Throws
// "Profil hat gewechselt." otherwise.
void requireStartedStillSelected(bool gameRuns, const Profile* selected, const Profile& started);

// The rescue offer is not made for league-module profiles.
bool rescueOffered(const Profile& p);
// The question of the rescue offer after `lead`.
Text rescueQuestion(TextView lead);
// First 18 characters of the name + " – Fenster", then " – Fenster 2", " 3", … until no
// listed profile has it (letter case ignored).
Text rescueProfileName(TextView name, const std::vector<Profile>& listed);

}  // namespace launcher
