#pragma once
// The launcher's self-update, Win32 side: the download into a fresh update folder, the
// hand-over to a verified copy of the launcher as "Update-Helfer.exe", and that helper's
// swap of the installed program with its way back. Failures throw the finished German
// message (`Failure`); nothing here shows a dialog.
#include "launcher/base/text.h"
#include "launcher/updates/feed.h"
#include "launcher/updates/net_get.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace launcher {

// Starts `path` with its folder as working folder; arguments follow the quoted path after
// one blank. Returns the process handle. Throws "Start fehlgeschlagen: " + path.
HANDLE startProgram(TextView path, TextView arguments);

// Replaces `target` by `source` (one rename), retried while the target is locked.
// Throws "Programmdatei gesperrt. Sicherung im Update-Ordner prüfen.".
void retryReplace(TextView source, TextView target);

namespace updates {

// Runs the download of an update archive into a sink.
using SetupFetcher = std::function<void(const ByteSink&)>;

// The archive of the feed's launcher version from the raw-file host, bounded by the
// feed's package size.
SetupFetcher fetchSetup(const Feed& feed);

// Download job: a fresh update folder under dataFolder\Updates, the archive fetched into
// "paket.part", checked against the feed and renamed to "Launcher.zip", whose path it
// returns. Progress goes to `progress`. On failure the update folder is removed.
Text stage(const Feed& feed, TextView dataFolder, const SetupFetcher& fetcher, std::atomic<int>& progress);

// Completion of the download on the window thread: the archive checked again while no
// one can write it, the offer still valid, then `startUpdateHelper`. The caller ends the
// launcher afterwards.
void handOverUpdate(const Feed& feed, TextView archivePath, TextView modulePath, bool checkRunning);

// Writes "versions.txt", copies the running program to "Update-Helfer.exe" in
// `updateFolder`, proves the copy and starts it with "--apply " + own process id.
void startUpdateHelper(const Feed& feed, TextView updateFolder, TextView modulePath);

// The helper's whole work; `ownPath` is the helper's program file. Returns normally when
// the new launcher signalled that it runs; throws otherwise (after restoring the old
// program when the swap had begun).
void applyUpdate(std::uint32_t launcherProcessId, TextView dataFolder, TextView ownPath);

}  // namespace updates
}  // namespace launcher
