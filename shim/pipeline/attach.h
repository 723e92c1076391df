#pragma once
// The attachment to the real renderer's internal 2D routines. `attach_sgl` and its failure
// stage are declared with the start-up's seams (shim/core/later_parts.h).
#include "shim/pipeline/frame_state.h"

#include <windows.h>

#include <cstdint>

// Every check of the attachment (stages 1, 2, 3, 100 + row, 200 + row) without writing
// anything; fills `out` on success.
std::uint32_t sgl_attach_checks(HMODULE module, SglAttachment* out);
