// Entry point of the launcher program.
#include "launcher/app/startup.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return launcher::runLauncher(instance); }
