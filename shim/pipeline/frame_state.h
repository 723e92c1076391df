#pragma once
// The one home of the frame pipeline's process-wide facts: the attachment's results, the
// statistics record `stats` and the per-thread re-entrancy counter `depth`.
#include "shim/pipeline/sgl_layout.h"

#include <windows.h>

#include <cstdint>

// The statistics (names as Part of the presentation logs them). Written on the game's
// rendering thread only; other threads read a copy through hd_render_get_stats.
struct HdRenderStats {
    std::uint32_t attached = 0;
    std::uint32_t textures = 0;
    std::uint32_t bitmap = 0, fill = 0, line = 0, blit = 0;
    std::uint32_t cpu_refresh = 0;
    std::uint32_t missed = 0;
    std::uint32_t complex = 0;
    std::uint32_t replacements = 0;
    std::uint32_t code = 0;
    std::uint32_t main_width = 0, main_height = 0;
    std::uint32_t full = 0;
    std::uint32_t captures = 0, capture_failures = 0;
    std::uint32_t backing_width = 0, backing_height = 0, viewport_width = 0, viewport_height = 0;
    std::uint32_t bits = 0;
    std::int32_t pitch = 0;
    std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0, bgrx = 0;
    std::uint32_t native_error = 0;
    std::uint32_t native_primary = 0;
    std::uint32_t opaque = 0;
};
extern HdRenderStats stats;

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
