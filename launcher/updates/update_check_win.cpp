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

UpdateResult UpdateCheckSlot::finish() {
    if (worker.joinable()) worker.join();
    return std::move(result);
}

UpdateCheckSlot::~UpdateCheckSlot() {
    if (worker.joinable()) worker.join();
}

void startUpdateCheck(UpdateCheckSlot& slot, HWND window, TextView dataFolder) {
    if (slot.running()) return;
    slot.result = {};
    try {
        slot.worker = std::thread([&slot, window, folder = Text(dataFolder)] {
            UpdateResult r = runUpdateCheck(folder);
            slot.result = std::move(r);
            if (window) PostMessageW(window, kUpdateCheckDoneMessage, 0, 0);
        });
    } catch (const std::system_error&) {
        slot.result.feedError = u"Prüfung konnte nicht starten";
        slot.result.fxpError = u"Prüfung konnte nicht starten";
    }
}

}  // namespace launcher::updates
