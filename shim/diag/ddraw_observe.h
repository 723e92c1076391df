#pragma once
// DirectDraw call observation: the real renderer's imports of DirectDrawCreate,
// DirectDrawEnumerateA, MessageBoxA/W and GetClientRect are redirected to observers, and so
// are a few methods of the DirectDraw and Direct3D objects it creates. Each observer writes
// one runtime-log line before and one after the call and changes nothing of it. The
// redirected GetClientRect (`sgl_client_rect`) also answers the renderer's two known client
// queries with the independent render size.
//
// Redirections are installed once and never removed. The slot records are guarded by a
// slim reader/writer lock; call numbers are atomic; observers run on any thread.
#include <windows.h>

#include <atomic>
#include <cstdint>

class diag_runtime_log;

constexpr unsigned ddraw_slot_limit = 256;

struct ddraw_slot {
    void** slot = nullptr;
    void* previous = nullptr;
    void* installed = nullptr;
};

// Everything one attachment keeps. The shim has one (`ddraw_process_observer`), whose saved
// import targets the observers call; tests make their own to attach further modules.
struct ddraw_observer {
    SRWLOCK registry_lock = SRWLOCK_INIT;
    HMODULE attached_module = nullptr;
    ddraw_slot slots[ddraw_slot_limit] = {};
    unsigned slot_count = 0;
    void* create_original = nullptr;
    void* enumerate_original = nullptr;
    void* message_a_original = nullptr;
    void* message_w_original = nullptr;
    void* client_original = nullptr;
    bool client_attached = false;
    std::atomic<DWORD> protection_error{0};
    diag_runtime_log* log = nullptr;  // null: the process log
};

ddraw_observer& ddraw_process_observer();

// Redirects the module's named imports (only one module per observer). True when at least
// one import was redirected.
bool ddraw_attach(ddraw_observer& observer, HMODULE module);
// The shim's attachment (the process observer); also sets the screen state's
// client_attached.
bool diagnostic_ddraw_attach(HMODULE module);

// Puts `function` into the pointer slot `slot`, keeping the previous function in the
// slot record and, when `save` is given, in *save. Takes the observer's lock.
bool patch_slot(ddraw_observer& observer, void* function, void** slot, void** save);
bool patch_slot(void* function, void** slot, void** save);

// The method that was in `object`'s method table at `method` before it was redirected.
void* original_for(void* object, unsigned method);

// Redirects the methods of an interface the renderer just obtained.
void observe_interface(void* object, const GUID& iid);

// GetClientRect as the renderer calls it.
BOOL WINAPI sgl_client_rect(HWND window, LPRECT rect);
