#pragma once
// The thirteen intercepting functions of the renderer interface. Each has the real
// function's calling convention (cdecl) and calls the real function exactly once through
// the pointer saved at start-up (startup.h); the start-up puts their addresses into
// `targets`.
#include <windows.h>

#include <cstdint>

extern "C" {
int __cdecl hook_init_hardware(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                               std::uint32_t a4, std::uint32_t a5, std::uint32_t a6, std::uint32_t a7);
int __cdecl hook_switch_screen(void* object);
std::uint32_t __cdecl hook_init_screen(HWND window, int fullscreen, std::uint32_t third, const std::int32_t* desc);
int __cdecl hook_flip();
int __cdecl hook_front();
int __cdecl hook_front_rc();
// Tail jumps into the real function with the game's own stack (assembly).
void hook_free();
void hook_free_mem();
void hook_free_all_tex();
void hook_free_all_objects();
int __cdecl hook_cursor(std::int32_t* data, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3);
std::uint32_t __cdecl hook_load_memory_texture(const char* data, std::uint32_t flags, std::uint32_t a2,
                                               std::uint32_t a3);
std::uint32_t __cdecl hook_load_texture(const char* name, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3);
}

// The scene-switch adapter: calls `real` with `object`; when every condition of a reusable
// Direct3D display mode holds, the new object carries the display mode's size during the
// call and `reused` is set.
int hd_render_switch_windowed(void* object, HWND window, void* real, bool* reused);
