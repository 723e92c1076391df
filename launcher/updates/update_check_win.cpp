/*
 * Runs the feed check and then the release check on a worker thread and passes both results to the
 * window through one shared object. startUpdateCheck clears that object before the thread exists,
 * the worker fills it and then posts, and the window joins before takeUpdateResult moves it out.
 * That order stands in for a lock.
 */
#include "launcher/updates/update_check.h"

#include "launcher/base/require.h"
#include "launcher/updates/endpoints.h"
#include "launcher/updates/fetch.h"
#include "launcher/updates/net_get.h"
#include "launcher/updates/signature.h"

#include <memory>
#include <system_error>

namespace launcher::updates {

namespace {

const char16_t* const kCheckFailed = u"Versionsprüfung fehlgeschlagen";

// An empty return means success, so a Failure without a text gets the general one; otherwise it
// would read as a passed step.
template <class F>
Text failureOf(F&& step) {
    try {
        step();
    } catch (const Failure& e) {
        return e.text.empty() ? Text(kCheckFailed) : e.text;
    } catch (...) {
        return kCheckFailed;
    }
    return {};
}

// The stop token of the check started last; the worker holds it too, so a token outlives
// a cancel that comes after the worker has ended. UI thread only.
std::shared_ptr<NetStop>& currentStop() {
    static std::shared_ptr<NetStop> stop;
    return stop;
}

}  // namespace

std::thread startThread(std::function<void()> work) { return std::thread(std::move(work)); }

UpdateResult runUpdateCheck(TextView dataFolder, const NetStop* stop) {
    UpdateResult r;
    r.feedError = failureOf([&] {
        Feed feed = parseFeed(textGet(rawHost().host, kFeedPath, kFeedLimit, stop));
        checkFeedSerial(feed, dataFolder);
        // Moved in only after the serial check, so a refused feed leaves r.feed empty beside its
        // error text.
        r.feed = std::move(feed);
    });
    r.fxpError = failureOf([&] { r.fxpVersion = releaseTagVersion(textGet(apiHost().host, kReleaseQueryPath, kReleaseQueryLimit, stop)); });
    return r;
}

UpdateResult& sharedUpdateResult() {
    static UpdateResult shared;
    return shared;
}

bool startUpdateCheck(std::thread& worker, HWND window, TextView dataFolder, const ThreadStart& start) {
    // A worker that has ended but is not joined yet is still joinable, so its unread result is not
    // cleared here.
    if (worker.joinable()) return true;
    sharedUpdateResult() = {};
    auto stop = std::make_shared<NetStop>();
    try {
        // The folder is copied into the closure because the caller's view may be gone while the
        // worker runs.
        worker = start([window, folder = Text(dataFolder), stop] {
            UpdateResult r = runUpdateCheck(folder, stop.get());
            sharedUpdateResult() = std::move(r);
            if (window) PostMessageW(window, kUpdateCheckDoneMessage, 0, 0);
        });
    } catch (const std::system_error&) {
        UpdateResult& r = sharedUpdateResult();
        r.feed.reset();
        r.feedError = kCheckNotStarted;
        r.fxpError = kCheckNotStarted;
        return false;
    }
    currentStop() = std::move(stop);
    return true;
}

void cancelUpdateCheck() {
    if (currentStop()) currentStop()->stop();
}

UpdateResult takeUpdateResult() { return std::move(sharedUpdateResult()); }

}  // namespace launcher::updates
