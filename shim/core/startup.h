#pragma once
// Loading the real renderer and forwarding its 171 exports. Every export's entry stub
// calls `observe`, which runs the start-up on the very first call (any thread) and the
// per-call bookkeeping on every call, then continues at `targets[i]`: the real function
// or its intercepting function. The facts below are read-only for the other subsystems
// once start-up is done.
#include "shim/core/export_table.h"
#include "shim/core/startup_rules.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

struct r3_log_stream;

extern "C" {
// Where each entry stub continues (written only during start-up).
extern void* targets[export_count];
// Entry of the stub for index i; stub_0 ... stub_170 are exported under names[i].
void observe(unsigned index, const std::uint32_t* frame);
}

// The real renderer's function for each index; never changed after start-up.
extern void* originals[export_count];

// 0 = nothing done, 1 = start-up in progress, 2 = ready.
extern std::atomic<long> initialized;

extern r3_log_stream* log_file;   // the detail log r3hd.log, or null
extern bool perf_enabled;
extern std::int64_t perf_frequency;
extern bool attached;             // renderer attachment succeeded
extern bool force_native;
extern HMODULE real_renderer;     // R3REAL.dll
extern wchar_t game_folder[MAX_PATH];  // with its trailing backslash

// Real functions behind the intercepted exports.
extern void* init_hardware;        // sgl_InitHardware
extern void* switch_screen;        // sgl_SwitchActiveScreen
extern void* init_screen;          // sgl_InitScreen
extern void* present_flip;         // sgl_Flip
extern void* present_front;        // sgl_OffscreenToFront
extern void* present_front_rc;     // sgl_OffscreenToFront_RC
extern void* free_tex;             // sgl_FreeTexture
extern void* free_mem;             // sgl_FreeMemoryTexture
extern void* free_all_tex;         // sgl_FreeAllTextures
extern void* free_all_objects;     // sgl_FreeAllObjects
extern void* cursor_data;          // sgl_GetCursorData
extern void* load_memory_texture;  // sgl_LoadMemoryTexture
extern void* load_texture;         // sgl_LoadTexture
// Called by the shim itself, not intercepted.
extern void* match_text_width;     // sgl_StrLen
extern void* check_window;         // sgl_CheckWindowSize, may be null

// Per-call bookkeeping.
extern startup_trace trace;
extern std::uint32_t hd_presents;          // HD frames presented (kept by the presentation)
extern bool unmirrored_since_finish;
extern bool need_recovery;
extern std::uint32_t recovery_after;
