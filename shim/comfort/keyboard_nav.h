#pragma once
// Enter and Escape on the game's dialogs, from a WH_GETMESSAGE hook on the game window's
// thread: Enter presses the dialog's one confirm button (or the toolbar's continue
// command), Escape its one cancel button, and either closes an open drop-down list. The
// game's own code does the pressing: the module only posts the command the button would.
#include "shim/comfort/keyboard_nav_core.h"

#include <windows.h>

#include <cstdint>

struct r3_log_stream;

void keyboard_nav_init(r3_log_stream* log);
void keyboard_nav_attach(HWND window);
void keyboard_nav_window_message(HWND window, UINT message, WPARAM wparam);
// True when the game build was verified (the line-up overlay asks too).
bool keyboard_nav_verified();
void keyboard_nav_shutdown();

// What one first press of Enter (0x0D) or Escape (0x1B) led to, once the window and the
// keyboard were found right: the game's objects decide. `posted` is the post function's
// result (0 when nothing was posted).
struct KeyboardNavOutcome {
    const char* reason = "context";
    std::uint32_t root = 0;
    std::uint32_t focus = 0;    // the focused object, 0 none
    std::uint32_t capture = 0;  // the id holding the mouse capture
    std::uint32_t command = 0;
    std::uint32_t handle = 0;   // the button's id (lParam of the command)
    int posted = 0;
};
KeyboardNavOutcome keyboard_nav_press(std::uint32_t key);
