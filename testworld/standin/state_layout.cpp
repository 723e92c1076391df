#include "testworld/standin/state_layout.h"

#include "testworld/standin/internal_routines.h"
#include "testworld/standin/renderer_imports.h"
#include "testworld/standin/renderer_state.h"
#include "testworld/standin/surfaces.h"

#include <windows.h>

void standin_state_layout_init(unsigned char* base) {
#ifndef R3STANDIN_SMALL_IMAGE
    // Screen and display-mode state read by the shim's screen set-up and scene switch.
    standin_renderer_state_init(base, reinterpret_cast<HMODULE>(base));
    standin_internal_routines_init(base);
    // The supported build's imports, with the GetClientRect slot and its call sites.
    standin_imports_init(base);
#else
    // A build whose image is smaller than the supported one holds none of its layout.
    standin_surfaces_init(base, false);
#endif
}
