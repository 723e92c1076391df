#pragma once
// The one home of the frame pipeline's process-wide facts: the attachment's results and
// the per-thread re-entrancy counter `depth` (the statistics record `stats` is core's,
// shim/core/render_stats.h).
#include "shim/core/render_stats.h"
#include "shim/pipeline/sgl_layout.h"

#include <windows.h>

#include <cstdint>

HdRenderStats* hd_render_get_stats(HdRenderStats* out);

// What the attachment found (set once by attach_sgl, read-only afterwards).
struct SglAttachment {
    HMODULE module = nullptr;
    std::uint32_t base = 0;
    SglLayout layout;
    // The renderer's texture exports, called directly (not through the shim's exports).
    void* create_texture = nullptr;   // sgl_CreateMemoryTexture
    void* lock_texture = nullptr;     // sgl_LockTexture
    void* unlock_texture = nullptr;   // sgl_UnlockTexture
    void* release_texture = nullptr;  // sgl_FreeTexture
    void* change_palette = nullptr;   // sgl_ChangePalette
    void* match_color = nullptr;      // sgl_SetConstantColor, may be null
};
extern SglAttachment sgl;

extern "C" {
// The saved routine of each patch-table row (base + routine offset); the entry thunks
// continue through it.
extern void* sgl_routine[sgl_patch_rows];
}

// Per thread: non-zero while the shim itself calls into the renderer.
extern thread_local unsigned depth;
