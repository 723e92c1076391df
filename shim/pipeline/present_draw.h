#pragma once
// Drawing a finished picture into a device context of the game window: black bars around
// the destination rectangle, the picture scaled into it.
#include <windows.h>

#include <cstdint>

// The display-rectangle provider of the window layout: the client rectangle and the
// picture's destination inside it, in client coordinates; false when unavailable.
using hd_display_rects_fn = bool (*)(HWND window, RECT* client, RECT* picture);
void hd_render_set_display_rects(hd_display_rects_fn f);

// 0 on success, else one of 0xC7000030..0xC7000036. `screen` shifts both rectangles by the
// client origin (for a device context of the whole screen surface).
std::uint32_t hd_render_draw_frame_dc(HWND window, HDC dc, const std::uint32_t* pixels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t pitch, bool screen);
