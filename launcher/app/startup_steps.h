#pragma once
// Steps of the launcher's start and run that belong to other subsystems. Each is called
// from exactly one place of the frame; until its owner fills it in, it does nothing.
#include "launcher/base/text.h"

#include <cstdint>

namespace launcher {

// Start-up recovery of interrupted profile changes under "Profil-Sicherungen".
void recoverInterruptedChanges(TextView dataFolder);

// Starts the update-check thread in app().updateThread; it posts WM_APP + 1 when done.
// Called only when no check thread is joinable.
void startUpdateCheck();

// Runs on the UI thread after the update-check thread was joined (WM_APP + 1).
void finishUpdateCheck();

// Brings the HD files of the profile in `folder` up to date when they lag behind the
// current HD release; called after an update check with the folder remembered at start.
void checkPendingHdFiles(TextView folder);

// The game process held in app().gameProcess has ended (polled by the 125 ms timer).
void finishGame();

// Apply mode ("--apply " + process id): the update helper. Returns the exit code.
int runApplyMode(std::uint32_t launcherProcessId);

}  // namespace launcher
