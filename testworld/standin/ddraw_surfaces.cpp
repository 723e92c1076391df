/*
 * Hands out two DirectDraw surfaces as 32-bit addresses: an imitation back buffer over the
 * caller's pixels, whose method table is built here, and a real primary surface clipped to a
 * window. Both live in file-level state and are made on first use, then reused. The two exported
 * functions at the end force the result of locking the back buffer and read how often it was
 * locked and unlocked.
 */
#include "testworld/standin/ddraw_surfaces.h"

#include <ddraw.h>

#include <cstring>

namespace {

// The back buffer's surface: an object whose first word is its method table, in the
// layout of IDirectDrawSurface (36 methods, this first, stdcall).
struct back_surface {
    const void* const* vt;
    std::uint32_t* pixels;
    int width, height, pitch;
};

constexpr unsigned surface_methods = 36;
constexpr unsigned method_lock = 25, method_unlock = 32;

back_surface back{};
long lock_result = 0;
std::uint32_t locks = 0, unlocks = 0, last_flags = 0;

long __stdcall unsupported(void*) { return DDERR_UNSUPPORTED; }
// Serves both AddRef and Release: the surface is static, so the count is constant and nothing is
// freed.
unsigned long __stdcall add_ref(void*) { return 1; }

// The call is counted and its flags kept before any check, so failed locks count too. A forced
// result comes next, ahead of the descriptor checks. The rectangle is ignored: lpSurface is the
// start of the whole buffer.
long __stdcall lock(back_surface* s, RECT*, DDSURFACEDESC* desc, DWORD flags, HANDLE) {
    ++locks;
    last_flags = flags;
    if (lock_result) return lock_result;
    if (!desc || (desc->dwSize != sizeof(DDSURFACEDESC) && desc->dwSize != sizeof(DDSURFACEDESC2)))
        return DDERR_INVALIDPARAMS;
    if (!s->pixels) return DDERR_SURFACELOST;
    // Kept aside because the memset also wipes dwSize, and it limits the clearing to the structure
    // version the caller passed.
    const DWORD size = desc->dwSize;
    std::memset(desc, 0, size);
    desc->dwSize = size;
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE | DDSD_CAPS;
    desc->dwWidth = static_cast<DWORD>(s->width);
    desc->dwHeight = static_cast<DWORD>(s->height);
    desc->lPitch = s->pitch;
    desc->lpSurface = s->pixels;
    desc->ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_VIDEOMEMORY;
    desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc->ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc->ddpfPixelFormat.dwRGBBitCount = 32;
    desc->ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc->ddpfPixelFormat.dwGBitMask = 0xFF00;
    desc->ddpfPixelFormat.dwBBitMask = 0xFF;
    return DD_OK;
}

long __stdcall unlock(back_surface*, void*) {
    ++unlocks;
    return DD_OK;
}

const void* back_vt[surface_methods];

IDirectDraw* directdraw = nullptr;
IDirectDrawSurface* primary = nullptr;
IDirectDrawClipper* clipper = nullptr;
HWND cooperative_window = nullptr;

}  // namespace

std::uint32_t standin_back_ddraw_surface(std::uint32_t* pixels, int w, int h, int pitch) {
    if (!back.vt) {
        for (const void*& m : back_vt) m = reinterpret_cast<const void*>(&unsupported);
        back_vt[1] = back_vt[2] = reinterpret_cast<const void*>(&add_ref);
        back_vt[method_lock] = reinterpret_cast<const void*>(&lock);
        back_vt[method_unlock] = reinterpret_cast<const void*>(&unlock);
        back.vt = back_vt;
    }
    // Updated on each call while the address stays the same, so a surface handed out earlier shows
    // the new buffer. Null pixels make lock report DDERR_SURFACELOST.
    back.pixels = pixels;
    back.width = w;
    back.height = h;
    back.pitch = pitch;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&back));
}

std::uint32_t standin_primary_surface(HWND window) {
    // Made directly, not through the import slots the shim observes: the supported build
    // makes its surfaces through an object it has already created.
    if (!directdraw && FAILED(DirectDrawCreate(nullptr, &directdraw, nullptr))) directdraw = nullptr;
    if (!directdraw) return 0;
    // Remembered only on success, so a refused window is tried again at the next call.
    if (window != cooperative_window && SUCCEEDED(directdraw->SetCooperativeLevel(window, DDSCL_NORMAL)))
        cooperative_window = window;
    if (!primary) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (FAILED(directdraw->CreateSurface(&desc, &primary, nullptr))) primary = nullptr;
    }
    // A windowed primary surface is clipped to its window, as windowed DirectDraw programs do.
    if (primary && !clipper && SUCCEEDED(directdraw->CreateClipper(0, &clipper, nullptr))) primary->SetClipper(clipper);
    if (clipper) clipper->SetHWnd(0, window);
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(primary));
}

// A nonzero value is returned by each later lock until 0 is set again.
extern "C" void __cdecl standin_back_lock_result(long hr) { lock_result = hr; }

// Writes three values; reading does not reset the counters.
extern "C" void __cdecl standin_back_lock_counts(std::uint32_t* out) {
    if (!out) return;
    out[0] = locks;
    out[1] = unlocks;
    out[2] = last_flags;
}
