#pragma once
// The platform-free rules of the launcher's self-update: the update archive's one fixed
// layout, the names of the update folder and the helper, the download's progress and the
// checks the helper makes of where it runs and what it was asked.
#include "launcher/base/text.h"
#include "launcher/updates/feed.h"

#include <cstddef>
#include <cstdint>

namespace launcher::updates {

inline constexpr char16_t kUpdatesFolder[] = u"Updates";
inline constexpr char16_t kHelperName[] = u"Update-Helfer.exe";
inline constexpr char16_t kPartName[] = u"paket.part";
inline constexpr char16_t kArchiveName[] = u"Launcher.zip";
inline constexpr char16_t kFeedCopyName[] = u"versions.txt";
inline constexpr char16_t kNewProgramName[] = u"Neu.exe";
inline constexpr char16_t kBackupName[] = u"Vorher.exe";

inline constexpr std::uint32_t kMinProgramBytes = 1024;
inline constexpr std::uint32_t kMaxProgramBytes = 33554432;
inline constexpr std::size_t kLocalHeaderBytes = 30;

// Where the program lies inside "Launcher.zip": the first local file header must be a
// stored, unflagged "Launcher.exe" of 1,024 to 32 MiB that begins with "MZ".
struct ArchiveProgram {
    std::size_t offset = 0;
    std::uint32_t size = 0;
};
// `bytes` is the archive (or at least its first 42 + n bytes). Throws "Ungültige
// Versionsangaben" on any deviation.
ArchiveProgram locateArchiveProgram(const std::uint8_t* bytes, std::size_t count);

// "v" + version + "-" + tick count: a fresh folder per attempt.
Text updateFolderName(TextView launcherVersion, std::uint64_t tickCount);

// The helper only trusts a folder made for the feed it finds there.
bool updateFolderFitsFeed(TextView folderName, const Feed& feed);

// The helper's own program must be "Update-Helfer.exe" (any letter case) directly in a
// folder directly in dataFolder\Updates.
bool helperLocationValid(TextView ownPath, TextView dataFolder);

// Apply mode needs the process id of the launcher that asked: 0 would skip the location
// and wait checks. Throws "Ungültige Versionsangaben".
void requireLauncherProcessId(std::uint32_t pid);

// Progress of the download, 0-92, from 64-bit products: received × 92 leaves a signed
// 32-bit int beyond 23 MiB and an unsigned one beyond 46 MiB of the feed's size range.
int downloadProgress(std::uint64_t received, std::uint64_t total);

// The offer still holds at completion: no check is running, the feed still offers it, and
// it names at least HD 1.0.20 and Balancing 0.5. Throws "Das Angebot ist nicht mehr gültig.".
void requireOfferStillValid(const Feed& feed, bool checkRunning, bool offered);

}  // namespace launcher::updates
