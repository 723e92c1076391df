#pragma once
// The background update check: one worker thread fetches the feed and the newest FXP
// release, hands its results over and posts WM_APP + 1 to the main window, which joins
// it. The window never waits on the network.
#include "launcher/updates/feed.h"

#include <atomic>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace launcher::updates {

inline constexpr unsigned kUpdateCheckDoneMessage = 0x8000 + 1;  // WM_APP + 1

struct UpdateResult {
    std::optional<Feed> feed;  // empty when the feed part failed
    Text fxpVersion;           // newest FXP release, empty when that part failed
    Text feedError;
    Text fxpError;
};

#ifdef _WIN32
// One run of the check, blocking: the feed from the raw-file host (parsed, signature
// and serial checked against "<dataFolder>\Update-Stand.txt") and, independently, the
// newest FXP version from the API host. Never throws; failures become the error texts.
UpdateResult runUpdateCheck(TextView dataFolder);

// The shared update result: written by the worker just before it posts, read by the
// window thread only after it joined the worker (no lock needed).
UpdateResult& sharedUpdateResult();

// Starts the worker in `worker` (the window's update-check thread slot) unless a check
// still runs there. The worker posts kUpdateCheckDoneMessage to `window` when it ends (no
// post for a null window). When no thread can be created, the shared result holds no feed
// and "Prüfung konnte nicht starten" for both parts.
void startUpdateCheck(std::thread& worker, HWND window, TextView dataFolder);

// On kUpdateCheckDoneMessage, after joining the worker: the result, moved out.
UpdateResult takeUpdateResult();
#endif

}  // namespace launcher::updates
