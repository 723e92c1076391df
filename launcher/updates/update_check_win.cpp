#include "launcher/updates/update_check.h"

#include "launcher/app/require.h"
#include "launcher/updates/endpoints.h"
#include "launcher/updates/fetch.h"
#include "launcher/updates/signature.h"

#include <system_error>

namespace launcher::updates {

namespace {

const char16_t* const kCheckFailed = u"Versionsprüfung fehlgeschlagen";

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

}  // namespace

UpdateResult runUpdateCheck(TextView dataFolder) {
    UpdateResult r;
    r.feedError = failureOf([&] {
        Feed feed = parseFeed(textGet(rawHost().host, kFeedPath, kFeedLimit));
        checkFeedSerial(feed, dataFolder);
        r.feed = std::move(feed);
    });
    r.fxpError = failureOf([&] { r.fxpVersion = releaseTagVersion(textGet(apiHost().host, kReleaseQueryPath, kReleaseQueryLimit)); });
    return r;
}

UpdateResult& sharedUpdateResult() {
    static UpdateResult shared;
    return shared;
}

void startUpdateCheck(std::thread& worker, HWND window, TextView dataFolder) {
    if (worker.joinable()) return;
    sharedUpdateResult() = {};
    try {
        worker = std::thread([window, folder = Text(dataFolder)] {
            UpdateResult r = runUpdateCheck(folder);
            sharedUpdateResult() = std::move(r);
            if (window) PostMessageW(window, kUpdateCheckDoneMessage, 0, 0);
        });
    } catch (const std::system_error&) {
        UpdateResult& r = sharedUpdateResult();
        r.feed.reset();
        r.feedError = u"Prüfung konnte nicht starten";
        r.fxpError = u"Prüfung konnte nicht starten";
    }
}

UpdateResult takeUpdateResult() { return std::move(sharedUpdateResult()); }

}  // namespace launcher::updates
