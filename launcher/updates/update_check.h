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

// The window's slot for the worker. Owned by the window thread.
struct UpdateCheckSlot {
    std::thread worker;
    UpdateResult result;  // the worker's hand-over; read only after join
    bool running() const { return worker.joinable(); }
    // On WM_APP + 1 (and before the window goes away): waits for the worker and gives
    // its result.
    UpdateResult finish();
    ~UpdateCheckSlot();
};

// Starts the worker unless one is still running. It posts kUpdateCheckDoneMessage to
// `window` when it ends (no post for a null window). When no thread can be created the
// slot's result says "Prüfung konnte nicht starten" for both parts.
void startUpdateCheck(UpdateCheckSlot& slot, HWND window, TextView dataFolder);
#endif

}  // namespace launcher::updates
