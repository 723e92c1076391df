#pragma once
// The renderer's DirectDraw surfaces as the presentation reaches them: drawing a picture
// into the visible surface through its device context and the window's visible region,
// waiting for the renderer's pending blit on it, and reading back the native picture from
// the back buffer's surface. Every object is reached through the current screen object and
// proved readable first; failures are status codes 0xC70000nn or DirectDraw's own results.
#include "shim/pipeline/present_core.h"
#include "shim/core/render_stats.h"

#include <windows.h>

#include <cstdint>

// 0 on success. Draws with hd_render_draw_frame_dc in screen coordinates.
std::uint32_t hd_render_present_frame(HWND window, const std::uint32_t* pixels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t pitch);
// The renderer's blit on the visible surface: asks GetBltStatus up to 15 times within
// 15 ms while it is still drawing; the last answer, or 0xC7000010..0xC7000013.
std::uint32_t hd_render_wait_native_present();

// Reads the back buffer's viewport into `picture` (storage grows as needed) as 0xFFRRGGBB;
// the statistics get the status (native_error), the counts and the surface's format.
bool hd_render_capture(NativePicture* picture);
// A native read scaled to 1024 x 768 into `pixels` (width 1024, height 768, pitch >= 4096).
bool hd_render_copy_native_frame(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t pitch);

// Called with the statistics when the native surface's format changes (at most 32 times).
using hd_native_surface_observer = void (*)(const HdRenderStats* stats);
void hd_render_set_native_surface_observer(hd_native_surface_observer f);
// The observer registered at start-up: the native-surface line in the detail log.
void log_surface(const HdRenderStats* stats);
