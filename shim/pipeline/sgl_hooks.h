#pragma once
// The entry thunks written into the renderer's method tables, one per patch-table row.
// Each has exactly the convention of the routine it replaces (object in ecx, arguments on
// the stack, caller cleans, result in eax) and continues through `sgl_routine[row]`.
#include "shim/pipeline/sgl_layout.h"

// The entry of row `row` (0 .. sgl_patch_rows - 1).
void* sgl_entry(unsigned row);
