#pragma once
// The launcher program from its entry to its exit code.
#include <windows.h>

namespace launcher {

// Runs the program in the mode chosen by its location and command line; returns the
// process exit code (0 after a normal end, 1 after a start-up failure).
int runLauncher(HINSTANCE instance);

}  // namespace launcher
