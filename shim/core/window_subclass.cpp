#include "shim/core/window_subclass.h"

namespace {

struct Subclassed {
    HWND window = nullptr;
    WNDPROC original = nullptr;
};
Subclassed subclassed[subclass_capacity];

Subclassed* recordOf(HWND window) {
    if (!window) return nullptr;
    for (Subclassed& s : subclassed)
        if (s.window == window) return &s;
    return nullptr;
}

WNDPROC current(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)); }

// A free record; the records of windows that no longer exist are taken back first.
Subclassed* freeRecord() {
    for (Subclassed& s : subclassed)
        if (!s.window) return &s;
    for (Subclassed& s : subclassed)
        if (!IsWindow(s.window)) return &(s = Subclassed{});
    return nullptr;
}

}  // namespace

bool subclass_install(HWND window, WNDPROC procedure) {
    if (!window || !procedure) return false;
    const WNDPROC now = current(window);
    Subclassed* s = recordOf(window);
    if (s) {
        // Installed, directly or below another component's procedure.
        if (now != s->original) return true;
        // The game put its own procedure back: the shim's goes on top of it again.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
        return current(window) == procedure;
    }
    if (now == procedure) return false;  // nothing known to chain to
    s = freeRecord();
    if (!s) return false;
    const auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
    if (!previous || previous == procedure) return false;
    s->window = window;
    s->original = previous;
    return true;
}

WNDPROC subclass_original(HWND window) {
    const Subclassed* s = recordOf(window);
    return s ? s->original : nullptr;
}

bool subclass_installed(HWND window) {
    const Subclassed* s = recordOf(window);
    return s && current(window) != s->original;
}

void subclass_forget(HWND window) {
    if (Subclassed* s = recordOf(window)) *s = Subclassed{};
}
