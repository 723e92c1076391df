#include "launcher/app/update_status.h"

#include "launcher/app/app_state.h"
#include "launcher/app/startup_steps.h"
#include "launcher/updates/update_check.h"

namespace launcher {

Text updateStatusText() {
    AppState& a = app();
    // New states are counted by the mod catalogue, which does not exist yet: none so far.
    const unsigned newStates = 0;
    return updates::updateStatusLabel(a.updateThread.joinable(), newStates, a.feedError, a.fxpError);
}

void startUpdateCheck() {
    AppState& a = app();
    updates::startUpdateCheck(a.updateThread, a.window, a.dataFolder);
}

void finishUpdateCheck() {
    AppState& a = app();
    updates::UpdateResult r = updates::takeUpdateResult();
    a.feed = std::move(r.feed);
    a.fxpVersion = std::move(r.fxpVersion);
    a.feedError = std::move(r.feedError);
    a.fxpError = std::move(r.fxpError);
    if (HWND label = a.window ? GetDlgItem(a.window, kCommandUpdateStatus) : nullptr) {
        SetWindowTextW(label, wide(updateStatusText()).c_str());
        InvalidateRect(label, nullptr, FALSE);
    }
}

}  // namespace launcher
