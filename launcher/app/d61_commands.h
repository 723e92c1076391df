#pragma once
// The window's D6.1 commands: the import (a D6.1 test profile copied from the selected
// profile, or D6.1 marked in the new-profile form with the two files it needs), the check
// of a D6.1 profile or of a chosen program file, and the D6.1 step of a profile build.
#include "launcher/base/text.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/transactions.h"

namespace launcher {

// The import command. `forForm`: D6.1 for the profile the new-profile form builds (the
// two files are kept in the form); otherwise the test profile job for the selected profile.
void d61ImportCommand(bool forForm);

// "Prüfen": the job "D6.1 prüfen" on a selected D6.1 profile, else the job "Bundesliga D6.1
// prüfen" on a program file the user chooses.
void d61CheckCommand();

// The D6.1 step of the new-profile build (job thread): fetches the module data at once, so
// that the build starts only with it, and returns the content callback for the files the
// form kept.
ProfileCallback d61BuildStep(const ProfileSpace& space, TextView rawArchive, TextView bannerSource);

}  // namespace launcher
