#pragma once
// The background update check: one worker thread fetches the feed and the newest FXP
// release, hands its results over and posts WM_APP + 1 to the main window, which joins
// it. The window never waits on the network.
#include "launcher/updates/feed.h"

#include <atomic>
#include <functional>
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

inline constexpr char16_t kCheckNotStarted[] = u"Prüfung konnte nicht starten";

#ifdef _WIN32
class NetStop;

// Starts a thread running `work`; throws std::system_error when none can be created.
using ThreadStart = std::function<std::thread(std::function<void()> work)>;
std::thread startThread(std::function<void()> work);

// One run of the check, blocking: the feed from the raw-file host (parsed, signature
// and serial checked against "<dataFolder>\Update-Stand.txt") and, independently, the
// newest FXP version from the API host. Never throws; failures become the error texts.
// `stop` ends its requests from another thread.
UpdateResult runUpdateCheck(TextView dataFolder, const NetStop* stop = nullptr);

// The shared update result: written by the worker just before it posts, read by the
// window thread only after it joined the worker (no lock needed).
UpdateResult& sharedUpdateResult();

// Starts the worker in `worker` (the window's update-check thread slot) through `start`
// unless a check still runs there. The worker posts kUpdateCheckDoneMessage to `window`
// when it ends (no post for a null window). False when no thread could be created: then
// no message will come, and the shared result holds no feed and "Prüfung konnte nicht
// starten" for both parts, for the caller to take at once.
bool startUpdateCheck(std::thread& worker, HWND window, TextView dataFolder, const ThreadStart& start = startThread);

// Ends the running check's requests at once (shutdown): the worker then finishes within
// moments, whatever its servers do, and can be joined. Nothing when no check runs.
void cancelUpdateCheck();

// On kUpdateCheckDoneMessage, after joining the worker: the result, moved out.
UpdateResult takeUpdateResult();
#endif

}  // namespace launcher::updates
