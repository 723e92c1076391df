// Benchmark of the present step under Wine (tools/bench-present.sh; no ctest entry). For
// each display mode on this screen (the window laid out by the shim's own layout code):
// one present of the HD frame and one of the native picture, each against a memcpy of the
// picture the window shows (its destination rectangle's bytes) in the same run, with the
// ratio, the aim and whether it holds; our scaler alone for that size. Then, in a window,
// the parts of a present: the shadow read, the draw through the visible surface, the draw
// through a window device context, both with the message loop after them, the window's
// visible region, the surface's device context, the 1:1 copy into that context and the
// back buffer's lock.
#include "shim/pipeline/texture_registry.h"
#include "shim/core/display.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/pipeline/draw_hooks.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/present.h"
#include "shim/pipeline/present_draw.h"
#include "shim/pipeline/present_surface.h"
#include "shim/pipeline/present_workers.h"
#include "shim/pipeline/upscale.h"

#include "tests/shim/pipeline/bench_timing.h"

#include <windows.h>

#include <ddraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using u32 = std::uint32_t;

using r3bench::best;
using r3bench::now_ms;
using r3bench::real;
using r3bench::renderer;

u32 field(u32 address) { return *reinterpret_cast<const u32*>(static_cast<std::uintptr_t>(address)); }

// The visible DirectDraw surface behind the stand-in renderer's screen object.
IDirectDrawSurface* visible_surface() {
    const u32 screen = field(sgl.base + sgl.layout.screen_object_pointer);
    return reinterpret_cast<IDirectDrawSurface*>(
        static_cast<std::uintptr_t>(field(field(screen + sgl.layout.object_visible_surface) + sgl.layout.surface_ddraw)));
}

// A present's aim in milliseconds, HD and native alike.
constexpr double present_aim_ms = 1.0;

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// One row of the table: a figure, its anchor, the ratio, the aim and whether it holds.
void row(const char* mode, const char* what, const RECT& picture, double ms, double anchor) {
    std::printf("%-21s %-7s %5ldx%-5ld %8.3f ms %8.3f ms %7.1f x   <= %.1f ms   %s\n", mode, what,
                picture.right - picture.left, picture.bottom - picture.top, ms, anchor, ms / anchor, present_aim_ms,
                ms <= present_aim_ms ? "holds" : "MISSED");
}

// The presents of each display mode, the window laid out as the shim lays out the game's.
void modes(HWND window, int n) {
    std::printf("screen %dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    std::printf("%-21s %-7s %11s %11s %11s %9s   %-9s  %s\n", "mode", "picture", "size", "present", "anchor", "ratio",
                "aim", "");
    std::printf("%-21s %-7s %11s %11s %11s\n", "", "", "", "", "(memcpy of the shown picture)");
    register_display_rects();
    const u32 mode_list[] = {display_mode_windowed, display_mode_fullscreen_4_3, display_mode_fullscreen_stretched};
    for (u32 mode : mode_list) {
        display_state().selected_mode = mode;
        if (!apply_window(window)) {
            std::printf("%-21s the layout could not be applied\n", display_mode_name(mode));
            continue;
        }
        pump();
        RECT client{}, picture{};
        if (!display_get_rects(window, &client, &picture)) continue;
        const std::size_t pixels = static_cast<std::size_t>(picture.right - picture.left) * (picture.bottom - picture.top);
        std::vector<u32> a(pixels), b(pixels);
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<u32>(i * 2654435761u);
        const double copy = best(5, n, [&](int i) {
            std::memcpy(b.data(), a.data(), a.size() * 4);
            a[static_cast<std::size_t>(i)] ^= b[static_cast<std::size_t>(i) + 1];
        });
        const double hd = best(5, n, [&](int) { paint_regions(nullptr, "bench", 0, false); });
        const double native = best(5, n, [&](int) {
            force_native = true;
            paint_regions(nullptr, "bench", 0, true);
            force_native = false;
        });
        row(display_mode_name(mode), "HD", picture, hd, copy);
        row(display_mode_name(mode), "native", picture, native, copy);
        // Where the rest of a present goes: the HD frame drawn (scaled) through the visible
        // surface and through a window device context, each with the message loop after it.
        std::vector<u32> frame(1024 * 768, 0xFF336699u);
        const double surface = best(5, n, [&](int) {
            hd_render_present_frame(window, frame.data(), 1024, 768, 4096);
            pump();
        });
        const double window_dc = best(5, n, [&](int) {
            HDC dc = GetDC(window);
            hd_render_draw_frame_dc(window, dc, frame.data(), 1024, 768, 4096, false);
            ReleaseDC(window, dc);
            pump();
        });
        std::printf("%-21s   drawn with the message loop after it: through the visible surface %.3f ms, through a"
                    " window device context %.3f ms\n", "", surface, window_dc);
        // The visible surface's own share: its device context taken and given back, and a
        // 1:1 copy of a picture of the destination's size into it.
        IDirectDrawSurface* primary = visible_surface();
        const double surface_dc = best(5, n, [&](int) {
            HDC dc = nullptr;
            if (SUCCEEDED(primary->GetDC(&dc))) primary->ReleaseDC(dc);
        });
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = picture.right - picture.left;
        bi.bmiHeader.biHeight = -(picture.bottom - picture.top);
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        const auto copy_into = [&](HDC dc) {
            SetDIBitsToDevice(dc, picture.left, picture.top, static_cast<DWORD>(bi.bmiHeader.biWidth),
                              static_cast<DWORD>(-bi.bmiHeader.biHeight), 0, 0, 0,
                              static_cast<UINT>(-bi.bmiHeader.biHeight), a.data(), &bi, DIB_RGB_COLORS);
            GdiFlush();
        };
        double blit_ms = -1;
        HDC sdc = nullptr;
        if (SUCCEEDED(primary->GetDC(&sdc))) {
            blit_ms = best(5, n, [&](int) { copy_into(sdc); });
            primary->ReleaseDC(sdc);
        }
        // All three at once, then the message loop: a context given back after a drawing
        // may cost more than one given back untouched.
        const double whole_ms = best(5, n, [&](int) {
            HDC dc = nullptr;
            if (SUCCEEDED(primary->GetDC(&dc))) {
                copy_into(dc);
                primary->ReleaseDC(dc);
            }
            pump();
        });
        std::printf("%-21s   the visible surface's GetDC + ReleaseDC %.3f ms; 1:1 copy of a %ldx%ld picture into its"
                    " context %.3f ms; GetDC, that copy, ReleaseDC and the message loop %.3f ms: the surface path's"
                    " floor, %.1f x the anchor, %s the aim of %.1f ms before any scaling\n", "", surface_dc,
                    picture.right - picture.left, picture.bottom - picture.top, blit_ms, whole_ms, whole_ms / copy,
                    whole_ms <= present_aim_ms ? "within" : "already over", present_aim_ms);
        // Our scaler alone into the destination's size, from the HD frame and from the
        // native picture (1:1 costs nothing: no scaling).
        const u32 dw = static_cast<u32>(picture.right - picture.left), dh = static_cast<u32>(picture.bottom - picture.top);
        std::vector<u32> hd_frame(1024 * 768, 0xFF336699u), native_picture(640 * 480, 0xFF996633u);
        BilinearScaler from_hd, from_native;
        const PixelRows to{reinterpret_cast<unsigned char*>(b.data()), dw, dh, static_cast<std::size_t>(dw) * 4};
        const PixelRows hd_rows{reinterpret_cast<unsigned char*>(hd_frame.data()), 1024, 768, 4096};
        const PixelRows native_rows{reinterpret_cast<unsigned char*>(native_picture.data()), 640, 480, 2560};
        if (from_hd.prepare(1024, 768, dw, dh) && from_native.prepare(640, 480, dw, dh)) {
            const bool fits = dw == 1024 && dh == 768;
            const double one_hd = fits ? 0.0 : best(5, n, [&](int) { from_hd.scale(hd_rows, to); });
            const double one_native = best(5, n, [&](int) { from_native.scale(native_rows, to); });
            const double shared_hd = fits ? 0.0 : best(5, n, [&](int) { present_scale(from_hd, hd_rows, to); });
            const double shared_native = best(5, n, [&](int) { present_scale(from_native, native_rows, to); });
            std::printf("%-21s   our scaler to %ux%u: from 1024x768 %.3f ms (one thread %.3f ms), from 640x480 %.3f ms"
                        " (one thread %.3f ms)\n", "", dw, dh, shared_hd, one_hd, shared_native, one_native);
        }
    }
    display_state().selected_mode = display_mode_windowed;
    hd_render_set_display_rects(nullptr);
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
    SetWindowPos(window, nullptr, 0, 0, 1024, 768, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    pump();
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 50;
    const std::filesystem::path self = std::filesystem::path(argv[0]).parent_path();
    renderer = LoadLibraryW((self / "R3REAL.dll").c_str());
    if (!renderer || !attach_sgl(renderer)) {
        std::printf("bench-present: the stand-in renderer did not attach\n");
        return 1;
    }
    HWND window = CreateWindowExW(0, L"STATIC", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                  nullptr, nullptr);
    pump();
    std::int32_t desc[3] = {640, 480, 32};
    hd_render_set_screen_thread();
    real<u32(__cdecl*)(u32, u32, u32, u32)>("sgl_InitScreen")(
        static_cast<u32>(reinterpret_cast<std::uintptr_t>(window)), 0, 0,
        static_cast<u32>(reinterpret_cast<std::uintptr_t>(desc)));
    attached = true;
    game_window = window;
    register_primary_override();
    auto fill = real<u32(__cdecl*)(u32, u32, u32, u32, u32)>("sgl_FillSolidRect");
    fill(0, 0, 640, 480, 0xFF203040);
    fill(100, 100, 300, 200, 0xFFC08040);
    paint_regions(nullptr, "bench", 0, false);  // a valid frame before the first measurement
    modes(window, n);
    std::printf("\nthe parts of a present, in a 1024x768 window:\n");

    std::vector<u32> a(1024 * 768), b(1024 * 768);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<u32>(i * 2654435761u);
    const double copy = best(5, n, [&](int i) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        a[static_cast<std::size_t>(i)] ^= b[static_cast<std::size_t>(i) + 1];
    });
    const double present = best(5, n, [&](int) { paint_regions(nullptr, "bench", 0, false); });
    const double native = best(5, n, [&](int) {
        force_native = true;
        paint_regions(nullptr, "bench", 0, false);
        force_native = false;
    });
    const double read = best(5, n, [&](int) { hd_render_copy_frame(b.data(), 1024, 768, 4096); });
    const double surface = best(5, n, [&](int) { hd_render_present_frame(window, a.data(), 1024, 768, 4096); });
    const double window_dc = best(5, n, [&](int) {
        HDC dc = GetDC(window);
        hd_render_draw_frame_dc(window, dc, a.data(), 1024, 768, 4096, false);
        ReleaseDC(window, dc);
    });
    // Wine sends a window context's pixels to the screen when the thread next handles its
    // messages: both paths again, each followed by the message loop.
    const auto messages = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    };
    const double surface_loop = best(5, n, [&](int) {
        hd_render_present_frame(window, a.data(), 1024, 768, 4096);
        messages();
    });
    const double window_dc_loop = best(5, n, [&](int) {
        HDC dc = GetDC(window);
        hd_render_draw_frame_dc(window, dc, a.data(), 1024, 768, 4096, false);
        ReleaseDC(window, dc);
        messages();
    });
    const double loop_alone = best(5, n, [&](int) { messages(); });
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const double visible = best(5, n, [&](int) {
        HDC dc = GetDC(window);
        GetRandomRgn(dc, region, SYSRGN);
        ReleaseDC(window, dc);
    });
    // The visible surface's device context alone, and the back buffer's lock.
    const u32 screen = field(sgl.base + sgl.layout.screen_object_pointer);
    auto* primary = reinterpret_cast<IDirectDrawSurface*>(
        static_cast<std::uintptr_t>(field(field(screen + sgl.layout.object_visible_surface) + sgl.layout.surface_ddraw)));
    auto* back = reinterpret_cast<IDirectDrawSurface*>(
        static_cast<std::uintptr_t>(field(field(screen + sgl.layout.object_back_buffer) + sgl.layout.surface_ddraw)));
    const double surface_dc = best(5, n, [&](int) {
        HDC dc = nullptr;
        if (SUCCEEDED(primary->GetDC(&dc))) primary->ReleaseDC(dc);
    });
    // The 1:1 copy of the picture into the surface's context alone, taken once.
    double into_surface = -1;
    HDC surface_context = nullptr;
    if (SUCCEEDED(primary->GetDC(&surface_context))) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = 1024;
        bi.bmiHeader.biHeight = -768;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        into_surface = best(5, n, [&](int) {
            SetDIBitsToDevice(surface_context, 0, 0, 1024, 768, 0, 0, 0, 768, a.data(), &bi, DIB_RGB_COLORS);
            GdiFlush();
        });
        // What the context draws into: a DIB section whose rows could be written directly?
        DIBSECTION section{};
        const HGDIOBJ bitmap = GetCurrentObject(surface_context, OBJ_BITMAP);
        const int got = bitmap ? GetObjectW(bitmap, sizeof section, &section) : 0;
        POINT origin{-1, -1};
        GetDCOrgEx(surface_context, &origin);
        std::printf("  the surface's context draws into: %s (%ldx%ld, %s, %u bits, compression %lu, %ld bytes a row, bits"
                    " %p, device origin %ld,%ld)\n",
                    got == static_cast<int>(sizeof section) ? "a DIB section" : got ? "a bitmap" : "nothing known",
                    section.dsBm.bmWidth, section.dsBm.bmHeight, section.dsBmih.biHeight < 0 ? "top row first" : "bottom row first",
                    section.dsBm.bmBitsPixel, static_cast<unsigned long>(section.dsBmih.biCompression),
                    section.dsBm.bmWidthBytes, section.dsBm.bmBits, origin.x, origin.y);
        primary->ReleaseDC(surface_context);
    }
    const double lock = best(5, n, [&](int) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        if (SUCCEEDED(back->Lock(nullptr, &d, DDLOCK_READONLY | DDLOCK_DONOTWAIT, nullptr))) back->Unlock(nullptr);
    });
    NativePicture picture;
    const double capture = best(5, n, [&](int) { hd_render_capture(&picture); });

    std::printf("present of a 1024x768 HD frame (read, compose, draw into the window): %.3f ms\n", present);
    std::printf("memcpy of 3 MiB in the same run:                                      %.3f ms (present = %.1f copies)\n",
                copy, present / copy);
    std::printf("present of the native picture (read back 640x480, drawn scaled):     %.3f ms\n", native);
    std::printf("  HD frame read from the shadow:                 %.3f ms\n", read);
    std::printf("  draw through the visible surface:              %.3f ms\n", surface);
    std::printf("  draw through a window device context:          %.3f ms\n", window_dc);
    std::printf("  each followed by the message loop: surface %.3f ms, window context %.3f ms (loop alone %.3f ms)\n",
                surface_loop, window_dc_loop, loop_alone);
    std::printf("  GetDC + GetRandomRgn(SYSRGN) + ReleaseDC:      %.3f ms\n", visible);
    std::printf("  surface GetDC + ReleaseDC (DirectDraw primary): %.3f ms\n", surface_dc);
    std::printf("  1:1 copy into the surface's context:          %.3f ms\n", into_surface);
    std::printf("  back buffer Lock + Unlock:                     %.4f ms\n", lock);
    std::printf("  native read of 640x480 (lock, convert):        %.3f ms\n", capture);
    return 0;
}
