#pragma once
// Every entry the game or Windows calls into the shim (the exports, the intercepting
// functions, the renderer's patched routines, the window procedure, timers, hooks) is a
// boundary that no C++ exception may cross: the code above it was not built to unwind
// one, so an exception there ends the game. `shim_guard` runs the shim's own part of an
// entry; an exception ends that part, is said once per entry in the detail log, and the
// entry goes on as if the shim had done nothing (the game's own call still happens once).
#include <new>

// Writes the one line of an entry whose part failed (the first time for that entry).
// Keeps the caller's last error.
void shim_entry_fault(const char* entry, bool out_of_memory) noexcept;

// Runs `part`; false when it ended with an exception.
template <class F>
bool shim_guard(const char* entry, F&& part) noexcept {
    try {
        part();
        return true;
    } catch (const std::bad_alloc&) {
        shim_entry_fault(entry, true);
    } catch (...) {
        shim_entry_fault(entry, false);
    }
    return false;
}
