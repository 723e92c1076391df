// R3HD: loaded by the game in place of its renderer. Everything starts with the first
// renderer call (see startup.cpp); loading the library does nothing but succeed.
#include "shim/core/later_parts.h"

#include <windows.h>

// The marker export (see shim_marker_export): its presence is what counts, so that even
// a copy of the shim that cannot be started is recognised as one.
extern "C" const char* r3hd_shim_marker() { return "R3HD 1.0.28.1"; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        // Timers and window hooks must not fire into a library that is going away.
        present_clear_motion();
        motion_timer_stop();
        lineup_timer_stop();
        grounds_nav_shutdown();
        keyboard_nav_shutdown();
        mouse_wheel_shutdown();
    }
    return TRUE;
}
