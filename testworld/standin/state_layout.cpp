#include "testworld/standin/state_layout.h"

#include "testworld/standin/renderer_imports.h"
#include "testworld/standin/renderer_state.h"

#include <windows.h>

void standin_state_layout_init(unsigned char* base) {
    // Screen and display-mode state read by the shim's screen set-up and scene switch.
    standin_renderer_state_init(base, reinterpret_cast<HMODULE>(base));
    // The supported build's imports, with the GetClientRect slot and its call sites.
    standin_imports_init(base);
}
