#pragma once
// Window and screen state of the game, shared by the intercepted screen calls, the display
// layout and the frame pipeline. All of it is used on the game's window thread. The render
// size and the memory proofs sit on the diagnostics floor, whose GetClientRect observer
// reads them.
#include "shim/diag/memory_proof.h"
#include "shim/diag/render_size.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

extern HWND game_window;          // as passed to sgl_InitScreen; null while no screen exists
extern bool in_screen_init;       // the real sgl_InitScreen is running
extern bool holding_frame;        // the last HD frame stays on screen during a scene rebuild
extern bool awaiting_scene;
extern bool waiting_for_content;
extern bool frame_valid;          // a complete HD frame exists
extern bool first_screen;
extern UINT startup_message;      // "Rasenko3HD.FirstFrame.1.0.20", or 0
extern bool queue_fullscreen;
extern unsigned perf_records;     // performance lines written (at most 2000)
extern unsigned perf_active_input;

constexpr unsigned perf_record_limit = 2000;
