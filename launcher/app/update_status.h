#pragma once
// The main window's side of the background update check: starting it, taking its results
// and the status label (button 36 in the profile view).
#include "launcher/app/text.h"

namespace launcher {

inline constexpr int kCommandUpdateStatus = 36;

// The label for the current state: "Updates werden geprüft …" while the worker runs,
// else the outcome of the last check.
Text updateStatusText();

}  // namespace launcher
