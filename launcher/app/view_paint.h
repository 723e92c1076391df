#pragma once
// Painting of the main window: the whole client area of the current view into one device
// context (the window copies it in one step), and the owner-drawn buttons.
#include <windows.h>

namespace launcher {

// Draws the client area (880 x 622) of the current view into `dc`.
void paintClient(HDC dc);

// WM_DRAWITEM of a button of the current view.
void drawOwnerButton(const DRAWITEMSTRUCT& d);

// Frees the fonts kept selected for their glyphs (the window's end).
void releaseKeptFonts();

// Frees the scaled banner (exit, or a banner replaced by a test).
void releaseBannerBitmap();

}  // namespace launcher
