/*
 * Carries the outcome of the background update check into the application state and onto the
 * status label. A result arrives either after the worker has ended or at once when no worker could
 * start; both ways go through applyUpdateResult.
 */
#include "launcher/app/update_status.h"

#include "launcher/app/app_state.h"
#include "launcher/app/startup_steps.h"
#include "launcher/updates/update_check.h"

#include <ctime>

namespace launcher {

Text updateStatusText() {
    AppState& a = app();
    // A newer signed launcher is one new state; the module states are counted by the mod
    // catalogue, which is not part of this version.
    const bool running = a.updateThread.joinable();
    // Also stores the offer in the state, where drawOwnerButton reads it to colour button 36.
    a.updateOffered = !running && a.feed && updates::updateOfferedAt(*a.feed, static_cast<std::int64_t>(std::time(nullptr)));
    const unsigned newStates = a.updateOffered ? 1 : 0;
    return updates::updateStatusLabel(running, newStates, a.feedError, a.fxpError);
}

namespace {

// The fields are set before the label is built, since updateStatusText reads them. The thread must
// already be joined, or the label still reports a running check.
void applyUpdateResult(updates::UpdateResult r) {
    AppState& a = app();
    a.feed = std::move(r.feed);
    a.fxpVersion = std::move(r.fxpVersion);
    a.feedError = std::move(r.feedError);
    a.fxpError = std::move(r.fxpError);
    if (HWND label = a.window ? GetDlgItem(a.window, kCommandUpdateStatus) : nullptr) {
        SetWindowTextW(label, wide(updateStatusText()).c_str());
        InvalidateRect(label, nullptr, FALSE);
    }
}

}  // namespace

void startUpdateCheck(const updates::ThreadStart& start) {
    AppState& a = app();
    if (!updates::startUpdateCheck(a.updateThread, a.window, a.dataFolder, start))
        applyUpdateResult(updates::takeUpdateResult());
}

void startUpdateCheck() { startUpdateCheck(updates::startThread); }

void cancelUpdateCheck() { updates::cancelUpdateCheck(); }

void finishUpdateCheck() { applyUpdateResult(updates::takeUpdateResult()); }

}  // namespace launcher
