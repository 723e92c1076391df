#pragma once
// The DirectDraw surfaces behind the stand-in renderer's screen, as the shim's presentation
// reaches them: the back buffer's surface (a record with the IDirectDrawSurface method
// table, whose Lock hands out the back buffer's own pixels) and the visible surface, Wine's
// real DirectDraw primary surface of the game window (GetDC, GetSurfaceDesc, ReleaseDC,
// GetBltStatus are DirectDraw's own).
#include <windows.h>

#include <cstdint>

// The back buffer's surface over `pixels` (32 bits, rows of pitch bytes); one record for
// the process, retargeted at each screen set-up. Its address, or 0.
std::uint32_t standin_back_ddraw_surface(std::uint32_t* pixels, int w, int h, int pitch);
// The primary surface for `window` (created once; the cooperative level follows the
// window), or 0 when DirectDraw cannot make one.
std::uint32_t standin_primary_surface(HWND window);

// Test controls (exports of R3REAL.dll):
//   standin_back_lock_result(hr)  the back buffer surface's Lock answers hr (0: normal)
//   standin_back_lock_counts(out) out[0] locks, out[1] unlocks, out[2] the last lock flags
