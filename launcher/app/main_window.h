#pragma once
// The main window: class "RFFanEdition", its procedure for the frame-level messages, the
// views' controls and painting, and the message loop with the Escape/Enter rules.
#include "launcher/base/text.h"

#include <windows.h>

namespace launcher {

inline constexpr wchar_t kWindowClass[] = L"RFFanEdition";

// Registers the class once per process; failure: "Fenster konnte nicht geöffnet werden.".
void registerMainWindowClass(HINSTANCE instance);

// Creates the main window (hidden) at its place with the title of the mode and stores it
// in app().window; failure: "Fenster konnte nicht geöffnet werden.".
HWND createMainWindow();

// Replaces the controls by those of `view`, sets the focus and redraws.
void buildView(int view);

// The message loop's guard against double clicks: true for a press of the left button on a
// control that is the second half of a double click whose first half replaced the view
// (`staleSecondPress`); such a press is not dispatched. Every other press is remembered.
bool dropsStalePress(const MSG& m);

// Runs until WM_QUIT; returns its exit value.
int runMessageLoop();

}  // namespace launcher
