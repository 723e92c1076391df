#pragma once
// The main window's side of the background update check: starting it, taking its results
// and the status label (button 36 in the profile view).
#include "launcher/base/text.h"
#include "launcher/updates/update_check.h"

namespace launcher {

inline constexpr int kCommandUpdateStatus = 36;

// The label for the current state: "Updates werden geprüft …" while the worker runs,
// else the outcome of the last check.
Text updateStatusText();

// Starts the update check through `start`. When no thread can be created, the failure is
// the window's state at once (no worker will post it): the feed is cleared, both error
// texts say "Prüfung konnte nicht starten" and the label shows it.
void startUpdateCheck(const updates::ThreadStart& start);

// Shutdown: ends a running check's requests so that joining it takes moments, whatever
// its servers do.
void cancelUpdateCheck();

}  // namespace launcher
