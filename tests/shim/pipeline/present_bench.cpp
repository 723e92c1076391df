// Benchmark of the present step under Wine (tools/bench-present.sh; no ctest entry): one
// present of a 1024 x 768 HD frame (read from the shadow, composed and drawn into the
// window) against a memcpy of 3 MiB in the same run, and its parts: the shadow read, the
// draw through the visible surface, the draw through a window device context, the
// window's visible region, the surface's device context and the back buffer's lock.
#include "shim/assets/texture_registry.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/pipeline/draw_hooks.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/present.h"
#include "shim/pipeline/present_draw.h"
#include "shim/pipeline/present_surface.h"

#include <windows.h>

#include <ddraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using u32 = std::uint32_t;

double now_ms() {
    static LARGE_INTEGER f{};
    if (!f.QuadPart) QueryPerformanceFrequency(&f);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// Best of `rounds` runs of `n` calls, in ms per call.
template <class F>
double best(int rounds, int n, F f) {
    double b = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = now_ms();
        for (int i = 0; i < n; ++i) f(i);
        const double t = (now_ms() - t0) / n;
        if (t < b) b = t;
    }
    return b;
}

HMODULE renderer = nullptr;
template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(renderer, name)));
}

u32 field(u32 address) { return *reinterpret_cast<const u32*>(static_cast<std::uintptr_t>(address)); }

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
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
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
    std::printf("  GetDC + GetRandomRgn(SYSRGN) + ReleaseDC:      %.3f ms\n", visible);
    std::printf("  surface GetDC + ReleaseDC (DirectDraw primary): %.3f ms\n", surface_dc);
    std::printf("  back buffer Lock + Unlock:                     %.4f ms\n", lock);
    std::printf("  native read of 640x480 (lock, convert):        %.3f ms\n", capture);
    return 0;
}
