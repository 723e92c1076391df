#pragma once
// The windows the shim's window procedure is installed on, each with the procedure it took
// the place of. The game may set up its screen on more than one window: each window keeps
// its own chain, so that its messages end in its own procedure. Game window thread only.
#include <windows.h>

constexpr unsigned subclass_capacity = 16;

// Installs `procedure` on `window` unless it is in the window's chain already: installed
// there, or below a procedure another component put on top of it (whose chain comes back
// to it). A window whose procedure is `procedure` without a record of the one it replaced
// is left as it is: `procedure` is never recorded as a window's own. False when
// `procedure` is not in the chain afterwards.
bool subclass_install(HWND window, WNDPROC procedure);
// The procedure `window` had before the shim's, or null when the shim did not subclass it.
WNDPROC subclass_original(HWND window);
// Whether the shim's procedure is in the window's chain: subclassed by the shim, and the
// window's procedure not put back to its own since.
bool subclass_installed(HWND window);
// The window is being destroyed: its record goes, so that a later window with the same
// handle starts afresh.
void subclass_forget(HWND window);
