#pragma once
// The stand-in renderer's internal state at the supported build's offsets, as the shim's
// screen set-up and scene switch read it: the current screen object, the Direct3D screen
// class word and its method table slot, the display mode and the two values that must be
// zero for a scene switch to reuse the display mode (offsets: renderer_layout build data).
//
// Switches (environment, read at load and again at every sgl_InitScreen):
//   R3STANDIN_DISPLAY_MODE=WxHxD   display mode (default 1024x768x16)
//   R3STANDIN_BACK_BUFFER=WxH      back-buffer size of new screens (default: the mode's)
//   R3STANDIN_SCENE_BYTE=n         the byte that must be 0 (default 0)
//   R3STANDIN_SCENE_WORD=n         the word that must be 0 (default 0)
//   R3STANDIN_SCREEN_CLASS=other   new screens get another class word than a Direct3D screen
//   R3STANDIN_METHOD_SLOT=moved    the Direct3D class's method slot holds another routine
//   R3STANDIN_SCREEN_FULLSCREEN=1  new screens are full-screen ones
//   R3STANDIN_FAIL_INIT_SCREEN=1   sgl_InitScreen fails (last error ERROR_NOT_SUPPORTED)
// Each sgl_InitScreen appends a line to "standin-screens.txt" beside the library: the
// window as the renderer found it when the call arrived.
#include <windows.h>

#include <cstdint>

void standin_renderer_state_init(unsigned char* base, HMODULE module);
// At the start of sgl_InitScreen; false when the set-up is to fail.
bool standin_state_before_init_screen(HWND window, std::uint32_t fullscreen, const std::int32_t* desc);
// After a successful set-up: a new screen object for the window becomes the current one.
void standin_state_screen_created(HWND window, const std::int32_t* desc);
