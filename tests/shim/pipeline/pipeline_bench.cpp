// Benchmark of the frame pipeline under Wine (tools/bench-frame.sh; no ctest entry):
//   refresh   640 x 480 to 1024 x 768, nearest and bilinear, against a memcpy of the same
//             output size in the same run, as core functions and through the renderer's locks
//   replay    what the hook adds to one glyph-sized 2D operation on the back buffer (fill,
//             bitmap), against calling the renderer's routine directly
//   coverage  the opaque-coverage upkeep of a frame of 2,000 glyph draws, one full cover and
//             the per-draw resets of 3D drawing, as a share of a 60 Hz frame
#include "shim/pipeline/texture_registry.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/pipeline/coverage.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/refresh.h"
#include "shim/pipeline/sgl_hooks.h"
#include "shim/pipeline/upscale.h"

#include "tests/shim/pipeline/bench_timing.h"

#include <windows.h>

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

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 50;
    std::vector<u32> src(640 * 480), dst(1024 * 768), copy_src(1024 * 768);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<u32>(i * 2654435761u) | 0xFF000000u;
    PixelRows s{reinterpret_cast<unsigned char*>(src.data()), 640, 480, 640 * 4};
    PixelRows d{reinterpret_cast<unsigned char*>(dst.data()), 1024, 768, 1024 * 4};
    volatile u32 sink = 0;
    const double memcpy_ms = best(5, frames, [&](int) {
        std::memcpy(dst.data(), copy_src.data(), dst.size() * 4);
        sink = sink + dst[static_cast<std::size_t>(sink) % dst.size()];
    });
    const double nearest_ms = best(5, frames, [&](int) { upscale_nearest(s, d, 4); });
    const double bilinear_ms = best(5, frames, [&](int) { upscale_bilinear(s, d); });
    std::printf("refresh 640x480 -> 1024x768 (ms per frame, best of 5 x %d)\n", frames);
    std::printf("  memcpy of 3 MiB      %7.3f\n", memcpy_ms);
    std::printf("  nearest              %7.3f  (%.1f x memcpy)\n", nearest_ms, nearest_ms / memcpy_ms);
    std::printf("  bilinear             %7.3f  (%.1f x memcpy; aim: at most 2 ms)\n", bilinear_ms,
                bilinear_ms / memcpy_ms);

    // Through the renderer: the stand-in attached in this process.
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::filesystem::path dir = std::filesystem::path(exe).parent_path();
    renderer = LoadLibraryW((dir / "R3REAL.dll").c_str());
    if (!renderer || !attach_sgl(renderer)) {
        std::printf("stand-in renderer not attached\n");
        return 1;
    }
    HWND window = CreateWindowExW(0, L"STATIC", L"bench", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    std::int32_t desc[3] = {640, 480, 32};
    hd_render_set_screen_thread();
    using f1 = u32(__cdecl*)(u32);
    using f3 = u32(__cdecl*)(u32, u32, u32);
    using f4 = u32(__cdecl*)(u32, u32, u32, u32);
    using f5 = u32(__cdecl*)(u32, u32, u32, u32, u32);
    if (!window || !real<f4>("sgl_InitScreen")(static_cast<u32>(reinterpret_cast<std::uintptr_t>(window)), 0, 0,
                                                 static_cast<u32>(reinterpret_cast<std::uintptr_t>(desc)))) {
        std::printf("no screen\n");
        return 1;
    }
    for (u32 flags : {0u, 2u}) {
        const u32 tex = real<f3>("sgl_CreateMemoryTexture")(640, 480, flags);
        u32 info[5] = {};
        real<f3>("sgl_LockTexture")(tex, static_cast<u32>(reinterpret_cast<std::uintptr_t>(info)), 2);
        for (u32 y = 0; y < 480; ++y)
            std::memcpy(reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(info[0])) + y * info[4],
                        src.data() + y * 640, 640 * 4);
        // Significant alpha that is not opaque everywhere: refilled by nearest neighbour.
        if (flags) std::memcpy(reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(info[0])), "\0\0\0\x80", 4);
        real<f1>("sgl_UnlockTexture")(tex);
        depth = 1;
        ShadowEntry* e = ensure(tex);
        const double ms = e ? best(5, frames, [&](int) { pipeline_refresh(*e); }) : -1;
        depth = 0;
        std::printf("  refresh with locks, %s  %7.3f\n", flags ? "nearest " : "bilinear", ms);
    }

    // One glyph-sized operation on the back buffer, through the hook and straight into the
    // renderer's routine.
    const u32 back = resolve(0xFFFFFFFFu);
    const int ops = frames * 200;
    u32 fill_args[8] = {0, 0, 8, 16, 0xFF112233u, 0, 0, 0};
    const double hooked_fill = best(5, ops, [&](int i) {
        fill_args[0] = static_cast<u32>(i % 600);
        sgl_call_routine(sgl_entry(3), back, fill_args);
    });
    const double plain_fill = best(5, ops, [&](int i) {
        fill_args[0] = static_cast<u32>(i % 600);
        sgl_call_routine(sgl_routine[3], back, fill_args);
    });
    const u32 glyph = real<f3>("sgl_CreateMemoryTexture")(8, 16, 2);
    real<f1>("sgl_SetRenderSource")(glyph);
    u32 bitmap_args[8] = {0, 100, 0, 0, 0, 0, 0, 0};
    const double hooked_bitmap = best(5, ops, [&](int i) {
        bitmap_args[0] = static_cast<u32>(i % 600);
        sgl_call_routine(sgl_entry(2), back, bitmap_args);
    });
    const double plain_bitmap = best(5, ops, [&](int i) {
        bitmap_args[0] = static_cast<u32>(i % 600);
        sgl_call_routine(sgl_routine[2], back, bitmap_args);
    });
    std::printf("replay of one 8 x 16 operation on the back buffer (us per operation, best of 5 x %d)\n", ops);
    std::printf("  fill    routine %6.2f  hooked %6.2f  added %6.2f\n", plain_fill * 1000, hooked_fill * 1000,
                (hooked_fill - plain_fill) * 1000);
    std::printf("  bitmap  routine %6.2f  hooked %6.2f  added %6.2f\n", plain_bitmap * 1000, hooked_bitmap * 1000,
                (hooked_bitmap - plain_bitmap) * 1000);
    // The replay draws the same operation again at 2.56 times the pixels: what is left is
    // the shim's own work (shadow look-ups, state save and restore, the HD texture's lock
    // and unlock through the renderer, coverage).
    std::printf("  beyond the routine's own replay at 2.56 x the pixels: fill %.2f, bitmap %.2f\n",
                (hooked_fill - 3.56 * plain_fill) * 1000, (hooked_bitmap - 3.56 * plain_bitmap) * 1000);
    std::printf("  2,000 glyph bitmaps a frame add %.2f ms\n", (hooked_bitmap - plain_bitmap) * 2000);
    (void)real<f5>;

    // Coverage upkeep of one frame: 2,000 glyph draws, a full-screen fill and 200 resets by
    // 3D drawing on an empty map (recovery already marked).
    static OpaqueCoverage map;
    HdRenderStats st;
    const LogicalRect clip{0, 0, 640, 480};
    const double coverage_ms = best(5, frames, [&](int) {
        map.reset(st);
        for (int i = 0; i < 2000; ++i) map.draw(st, back, (i * 8) % 632, (i / 79) * 16 % 464, 8, 16, 0, clip);
        map.draw(st, back, 0, 0, 640, 480, 0, clip);
        for (int i = 0; i < 200; ++i) map.reset(st);
    });
    std::printf("coverage upkeep of a frame  %.3f ms = %.2f %% of a 60 Hz frame (aim: at most 1 %%)\n", coverage_ms,
                coverage_ms / (1000.0 / 60.0) * 100.0);
    return sink == 12345 ? 2 : 0;
}
