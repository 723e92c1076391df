#pragma once
// Window and screen state of the game, shared by the intercepted screen calls, the display
// layout and the frame pipeline. All of it is used on the game's window thread.
#include <windows.h>

#include <cstddef>
#include <cstdint>

extern HWND game_window;          // as passed to sgl_InitScreen; null while no screen exists
extern bool in_screen_init;       // the real sgl_InitScreen is running
extern bool holding_frame;        // the last HD frame stays on screen during a scene rebuild
extern bool awaiting_scene;
extern bool waiting_for_content;
extern bool frame_valid;          // a complete HD frame exists
extern std::uint32_t render_size; // 0, or height * 65536 + width of the independent render size
extern bool first_screen;
extern UINT startup_message;      // "Rasenko3HD.FirstFrame.1.0.20", or 0
extern bool queue_fullscreen;
extern HWND render_window;
extern std::int32_t render_width;
extern std::int32_t render_height;
extern bool client_attached;      // the renderer's GetClientRect import is redirected
extern unsigned perf_records;     // performance lines written (at most 2000)
extern unsigned perf_active_input;

constexpr unsigned perf_record_limit = 2000;

// Memory of the real renderer, the game or DirectDraw objects is read only after it was
// proved committed, accessible and no guard page over the whole range.
bool memory_readable(const void* address, std::size_t size);
bool memory_writable(void* address, std::size_t size);
// Copies the zero-terminated text at `text` into `out` with its zero byte, reading only
// memory proved readable on the way; false when it has no end there or within `capacity`
// bytes.
bool memory_read_text(const char* text, char* out, std::size_t capacity);
