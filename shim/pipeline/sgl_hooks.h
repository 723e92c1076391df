#pragma once
// The entry thunks written into the renderer's method tables, one per patch-table row.
// Each has exactly the convention of the routine it replaces (object in ecx, arguments on
// the stack, caller cleans, result in eax), realigns the stack and runs the row's hook
// through sgl_hook_dispatch.
#include "shim/pipeline/sgl_layout.h"

#include <cstdint>

// The entry of row `row` (0 .. sgl_patch_rows - 1).
void* sgl_entry(unsigned row);

extern "C" {
// Called by every entry: the hook of `row` for the call on `object` with the caller's
// argument words `args` (its return address sits at args[-1]).
std::uint32_t __cdecl sgl_hook_dispatch(unsigned row, std::uint32_t object, const std::uint32_t* args);
// A renderer routine called with `object` in ecx and eight argument words.
std::uint32_t __cdecl sgl_call_routine(const void* code, std::uint32_t object, const std::uint32_t* args);
}
