// Benchmark of the TV panel under Wine (tools/bench-match.sh; no ctest entry): in a 1024 x 768
// window over the stand-in renderer's 640 x 480 screen, the native present without a panel
// (the floor) against the same present with the panel composed from its cache, their
// difference per present with the aim (at most 1 ms) and whether it holds; then what a
// change of the ticker costs once (the panel drawn with GDI and scaled), the composition
// alone against a memcpy of the same rows, and the module's labels of one frame re-laid out
// against the same labels drawn as the game draws them.
#include "shim/core/export_table.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/pipeline/match_panel.h"
#include "shim/pipeline/present.h"
#include "shim/pipeline/texture_registry.h"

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
using r3bench::real;
using r3bench::renderer;

constexpr double panel_aim_ms = 1.0;

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

TickerText goal() {
    TickerText tv;
    const char* lines[] = {"Tor f\xFCr Bayern M\xFCnchen", "Elber (23.)", "1:0"};
    for (unsigned i = 0; i < 3; ++i) cp1252_to_utf16(lines[i], std::strlen(lines[i]), tv.line[i], ticker_slot);
    tv.max = 2;
    tv.capturing = true;
    tv.serial = 1;
    return tv;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 50;
    const std::filesystem::path self = std::filesystem::path(argv[0]).parent_path();
    renderer = LoadLibraryW((self / "R3REAL.dll").c_str());
    if (!renderer || !attach_sgl(renderer)) {
        std::printf("bench-match: the stand-in renderer did not attach\n");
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
    fill(0, 0, 640, 480, 0xFF1E6E2D);
    paint_regions(nullptr, "bench", 0, false);

    const MatchPanel panel = match_place_panel(640, 480, 64, 352, 512, 128);
    TickerText tv = goal();
    auto native_present = [&](int) {
        force_native = true;
        paint_regions(nullptr, "bench", 0, true);
        force_native = false;
        pump();
    };
    // Alternating rounds so that a slow moment of the machine meets both alike.
    double floor_ms = 1e30, with_ms = 1e30;
    for (int round = 0; round < 5; ++round) {
        match_set_for_test(tv, MatchPanel{});
        const double a = best(1, n, native_present);
        match_set_for_test(tv, panel);
        match_prepare_panel(static_cast<u32>(panel.width));  // the cache made once
        const double b = best(1, n, native_present);
        if (a < floor_ms) floor_ms = a;
        if (b < with_ms) with_ms = b;
    }
    const double cost = with_ms - floor_ms;
    std::printf("native present of 640x480 in a 1024x768 window, best of 5 x %d:\n", n);
    std::printf("  without the panel (the floor):        %8.3f ms\n", floor_ms);
    std::printf("  with the TV panel %dx%d (cached):    %8.3f ms\n", panel.width, panel.height, with_ms);
    std::printf("  the panel's cost per present:         %8.3f ms   %.2f x the floor   <= %.1f ms   %s\n", cost,
                with_ms / floor_ms, panel_aim_ms, cost <= panel_aim_ms ? "holds" : "MISSED");

    // A change of the ticker: the panel drawn anew (GDI at 1280 x 320, scaled to 616 x 154).
    const double rebuild = best(5, n, [&](int i) {
        tv.serial = 100 + static_cast<u32>(i);
        match_set_for_test(tv, panel);
        match_prepare_panel(static_cast<u32>(panel.width));
    });
    std::vector<u32> picture(640 * 480, 0xFF1E6E2Du), copy_to(640 * 480);
    NativePicture pic{picture.data(), 640 * 480, 640, 480};
    match_set_for_test(tv, panel);
    match_prepare_panel(static_cast<u32>(panel.width));
    const double compose = best(5, n * 20, [&](int) { match_compose(pic); });
    const double rows = best(5, n * 20, [&](int i) {
        for (int r = 0; r < panel.height; ++r)
            std::memcpy(copy_to.data() + (panel.y + r) * 640 + panel.x, picture.data() + r * 640 + (i & 7),
                        static_cast<std::size_t>(panel.width) * 4);
    });
    // What every 3D scene and every renderer call of a match pay: the module's recognition at
    // sgl_Begin3D (a look-up by name only after a library came or went, the check once per
    // base), the classification of a call.
    const unsigned begin3d = static_cast<unsigned>(export_index("sgl_Begin3D"));
    const unsigned text = static_cast<unsigned>(export_index("sgl_DrawText"));
    const u32 frame[5] = {0x10093C3F, 0, 0, 0, 0};
    const double lookup = best(5, n, [&](int) { GetModuleHandleW(L"activesim.dll"); });
    const double scene_absent = best(5, n * 10, [&](int) { match_observe(begin3d, nullptr); });
    // The same with the world's module loaded under its name.
    const std::filesystem::path sim = std::filesystem::temp_directory_path() / "r3-match-bench";
    std::filesystem::create_directories(sim);
    std::error_code ec;
    std::filesystem::copy_file(self / ".." / "world" / "parts" / "activesim", sim / "activesim.dll",
                               std::filesystem::copy_options::overwrite_existing, ec);
    const bool loaded = LoadLibraryW((sim / "activesim.dll").c_str()) != nullptr;
    const double scene = best(5, n * 10, [&](int) { match_observe(begin3d, nullptr); });
    const double plain = best(5, n * 1000, [&](int) { match_observe(text, frame); });
    // The module's labels of one frame (two team labels, four names, 38 glyphs): drawn by the
    // renderer glyph by glyph as the game draws them (the floor), and re-laid out by the
    // bitmap hook (larger, names moved apart, with their shadows).
    match_text_width = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_StrLen"));
    const u32 base = static_cast<u32>(reinterpret_cast<std::uintptr_t>(GetModuleHandleW(L"activesim.dll")));
    struct Label {
        const char* text;
        u32 x, y, font;
    };
    const Label labels[] = {{"Bayern", 8, 8, 0x406AC},   {"Dortmund", 568, 8, 0x40783}, {"Elber", 200, 150, 0x4AC5A},
                            {"Scholl", 200, 154, 0x4AC5A}, {"Jancker", 452, 318, 0x4AC5A}, {"Kahn", 424, 240, 0x4AC5A}};
    auto draw_text = real<u32(__cdecl*)(u32, u32, u32, u32)>("sgl_DrawText");
    const auto frame_labels = [&](bool classified) {
        match_observe(begin3d, nullptr);
        for (const Label& l : labels) {
            const u32 f[5] = {base + (classified ? 0x93C3Fu : 0x93C40u), l.x, l.y,
                              static_cast<u32>(reinterpret_cast<std::uintptr_t>(l.text)), base + l.font};
            match_observe(text, f);
            draw_text(l.x, l.y, f[3], f[4]);
        }
    };
    double labels_native = 1e30, labels_relaid = 1e30;
    if (base) {
        frame_labels(true);  // the scaled glyphs made once
        for (int round = 0; round < 5; ++round) {
            const double a = best(1, n, [&](int) { frame_labels(false); });
            const double b = best(1, n, [&](int) { frame_labels(true); });
            if (a < labels_native) labels_native = a;
            if (b < labels_relaid) labels_relaid = b;
        }
    }
    match_clear_text();
    std::printf("GetModuleHandleW of the module while it is not loaded:   %8.4f ms (looked up only when the loader"
                " reports a change)\n", lookup);
    std::printf("per 3D scene, the module not loaded:                        %8.4f ms\n", scene_absent);
    std::printf("per 3D scene, the module loaded%s:                     %8.4f ms\n", loaded ? "" : " (did not load)", scene);
    std::printf("per renderer call: its classification                      %8.5f ms\n", plain);
    std::printf("once per change of the ticker: the panel drawn and scaled   %8.3f ms\n", rebuild);
    if (base)
        std::printf("the labels of a frame (6 labels, 38 glyphs): as the game draws them %8.4f ms, re-laid out %8.4f ms"
                    " (%.2f x, %+.4f ms a frame)\n",
                    labels_native, labels_relaid, labels_relaid / labels_native, labels_relaid - labels_native);
    else
        std::printf("the labels of a frame: not measured (the module did not load)\n");
    std::printf("the composition alone: %8.4f ms, a memcpy of its rows: %8.4f ms (%.1f x)\n", compose, rows,
                compose / rows);
    return 0;
}
