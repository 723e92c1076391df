#pragma once
// The seams through which the start-up, the per-call part and the detach sequence reach
// the subsystems built on the loader. Each function below is a plain stand-in that
// reports "not attached" / does nothing until its subsystem provides the real one; the
// subsystem then defines it and its stand-in goes from later_parts.cpp (one small
// definition per function, so each can go on its own). The functions of built subsystems
// are defined by them (diag, pipeline, assets, display).
#include <windows.h>

#include <cstdint>

struct r3_log_stream;

// DirectDraw call observation: true when at least one import was redirected.
bool diagnostic_ddraw_attach(HMODULE renderer);

// Renderer attachment: true when the internal 2D routines were found and patched.
bool attach_sgl(HMODULE renderer);
// The attachment's failure stage (0 on success or when nothing was attempted).
std::uint32_t attach_sgl_failure_stage();

// Display configuration, read once at start-up with the detail log.
void display_init(r3_log_stream* log);
// Frame-pipeline registrations made at every start-up: the native-surface observer
// and the display-rectangle provider.
void register_native_surface_observer();
void register_display_rects();

// Started only when attached, in this order.
unsigned asset_override_init(r3_log_stream* log);
void font_override_init(r3_log_stream* log);
void sprite_override_init(r3_log_stream* log);
int sprite_override_portraits_enabled();
int save_list_init(r3_log_stream* log);
int portrait_override_init(r3_log_stream* log, int portraits_enabled);
void mouse_wheel_init(r3_log_stream* log);
// The mouse wheel's share of a game-window message: 1 when it consumed it.
int mouse_wheel_handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void keyboard_nav_init(r3_log_stream* log);
void grounds_nav_init(r3_log_stream* log);
void register_primary_override();

// Per-call match observation (only when attached).
void match_observe(unsigned index, const std::uint32_t* frame);

// Marking recovery: the frame pipeline's count of full main-surface redraws (the coverage
// itself restarts through hd_render_reset_coverage).
std::uint32_t pipeline_full_redraws();

// Detach sequence, in this order.
void present_clear_motion();
void motion_timer_stop();
void lineup_timer_stop();
void grounds_nav_shutdown();
void keyboard_nav_shutdown();
void mouse_wheel_shutdown();
