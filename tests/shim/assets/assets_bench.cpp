// Benchmark of the asset side under Wine (tools/bench-assets.sh; no ctest entry):
//   registry  `ensure` of a texture the full table of shadows knows, and of one it does not
//             know (no slot is left for it), against the stand-in renderer in this process;
//             what 2,000 draws of unknown textures cost a frame
//   manifest  the background manifest's reading at start-up with the detail and runtime
//             logs open, for a manifest of ordinary size and for 1,000,000 refused lines
//   icons     the bicubic enlargement of all 644 known icons once, at their listed sizes,
//             against a memcpy of the same output bytes (aim: at most 150 ms in all)
//   faces     the face fix's refresh, which runs for every window message: off (one test),
//             and armed while the game has not loaded its resources yet (two reads of game
//             memory, each proved readable first), against a copy of the same six bytes
#include "shim/assets/asset_override_core.h"
#include "shim/assets/asset_override.h"
#include "shim/assets/icon_list.h"
#include "shim/assets/icon_upscale.h"
#include "shim/assets/portrait_override.h"
#include "shim/assets/portrait_fix_core.h"
#include "shim/diag/game_memory.h"
#include "shim/assets/texture_pixels.h"
#include "shim/pipeline/texture_registry.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/runtime_log.h"
#include "shim/pipeline/frame_state.h"

#include "tests/shim/pipeline/bench_timing.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using u32 = std::uint32_t;
namespace fs = std::filesystem;

using r3bench::best;
using r3bench::now_ms;
using r3bench::real;
using r3bench::renderer;

std::string utf8(const fs::path& p) {
    const std::wstring w = p.wstring();
    char out[MAX_PATH * 3 + 1];
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out, sizeof out, nullptr, nullptr);
    return n > 0 ? std::string(out) : std::string();
}

int registry_part(const fs::path& dir, int rounds) {
    renderer = LoadLibraryW((dir / "R3REAL.dll").c_str());
    if (!renderer || !attach_sgl(renderer)) {
        std::printf("stand-in renderer not attached\n");
        return 1;
    }
    hd_render_set_screen_thread();
    using f3 = u32(__cdecl*)(u32, u32, u32);
    // A full table: every slot holds a texture (entries without HD textures, as after the
    // first draws of many small textures).
    std::vector<u32> known;
    depth = 1;
    for (unsigned i = 0; i < shadow_capacity; ++i) {
        const u32 t = real<f3>("sgl_CreateMemoryTexture")(4, 4, 0);
        if (!t || !prepare_shadow(t)) {
            std::printf("table not filled: %u of %u\n", i, shadow_capacity);
            return 1;
        }
        known.push_back(t);
    }
    std::vector<u32> unknown;
    for (int i = 0; i < 64; ++i) unknown.push_back(real<f3>("sgl_CreateMemoryTexture")(4, 4, 0));
    for (int i = 0; i < 64; ++i) ensure(known[static_cast<std::size_t>(i) * 97]);  // HD textures for the hits
    volatile std::uintptr_t sink = 0;
    const double hit = best(5, rounds, [&](int i) {
        sink = sink + reinterpret_cast<std::uintptr_t>(ensure(known[static_cast<std::size_t>(i % 64) * 97]));
    });
    const double miss = best(5, rounds, [&](int i) {
        sink = sink + reinterpret_cast<std::uintptr_t>(ensure(unknown[static_cast<std::size_t>(i % 64)]));
    });
    depth = 0;
    std::printf("registry of %u shadows, full (us per call, best of 5 x %d)\n", shadow_capacity, rounds);
    std::printf("  ensure, known texture     %7.3f\n", hit * 1000);
    std::printf("  ensure, unknown texture   %7.3f\n", miss * 1000);
    std::printf("  2,000 draws of unknown textures a frame: %.2f ms\n", miss * 2000);
    return sink == 1 ? 2 : 0;
}

int manifest_part(const fs::path& dir) {
    const fs::path game = dir / "assets-bench";
    std::error_code ec;
    fs::remove_all(game, ec);
    fs::create_directories(game / "HDAssets");
    if (!diag_open(game.c_str(), "r3hd-bench", "assets bench")) std::printf("  (no runtime log)\n");
    r3_log_stream detail;
    if (!r3_log_create(detail, (game / "r3hd.log").c_str())) {
        std::printf("no detail log\n");
        return 1;
    }
    struct Case {
        const char* what;
        unsigned good, refused;
    } cases[] = {{"512 entries", 512, 0}, {"1,000,000 refused lines", 0, 1000000}};
    std::printf("background manifest at start-up, detail and runtime logs open (ms)\n");
    for (const Case& c : cases) {
        {
            std::ofstream out(game / "HDAssets" / "manifest.tsv", std::ios::binary);
            for (unsigned i = 0; i < c.good; ++i) out << "bilder/bild" << i << ".tga\tbackgrounds/bild" << i << ".bmp\n";
            for (unsigned i = 0; i < c.refused; ++i) out << "bilder/x" << i << ".tga\t..\\x.bmp\n";
        }
        background_overrides overrides;
        const double t0 = now_ms();
        const unsigned entries = overrides.init(utf8(game / "rasenko3.exe"), asset_win32_files(),
                                                [&](const std::string& line) { r3_log(&detail, "%s", line.c_str()); });
        r3_log_flush(&detail);
        const double ms = now_ms() - t0;
        std::printf("  %-26s %10.1f  (entries %u, detail log %llu bytes)\n", c.what, ms, entries,
                    static_cast<unsigned long long>(fs::file_size(game / "r3hd.log", ec)));
    }
    r3_log_close(detail);
    return 0;
}

int icons_part() {
    // Native pixels of every icon, made up front: half-transparent edges and noise inside,
    // so that no pixel takes a short way through the filter.
    std::vector<std::vector<u32>> natives(icon_count), outputs(icon_count), copies(icon_count);
    std::size_t out_bytes = 0;
    for (std::size_t i = 0; i < icon_count; ++i) {
        const icon_entry& e = icon_list()[i];
        natives[i].resize(std::size_t(e.width) * e.height);
        for (std::size_t k = 0; k < natives[i].size(); ++k) {
            u32 v = static_cast<u32>((k + i * 131) * 2654435761u);
            v ^= v >> 15;
            natives[i][k] = (k % e.width == 0) ? 0 : v | 0x40000000u;
        }
        outputs[i].resize(std::size_t(hd(e.width)) * hd(e.height));
        copies[i].resize(outputs[i].size());
        out_bytes += outputs[i].size() * 4;
    }
    auto all_icons = [&] {
        for (std::size_t i = 0; i < icon_count; ++i) {
            const icon_entry& e = icon_list()[i];
            if (!upscale_icon_pixels(natives[i].data(), e.width, e.height, outputs[i].data())) return false;
        }
        return true;
    };
    auto all_copies = [&] {
        for (std::size_t i = 0; i < icon_count; ++i) std::memcpy(copies[i].data(), outputs[i].data(), outputs[i].size() * 4);
    };
    double filter = 1e30, copy = 1e30;
    for (int round = 0; round < 5; ++round) {
        double t0 = now_ms();
        if (!all_icons()) {
            std::printf("icon filter refused an icon\n");
            return 1;
        }
        filter = std::min(filter, now_ms() - t0);
        t0 = now_ms();
        all_copies();
        copy = std::min(copy, now_ms() - t0);
    }
    std::printf("icon upscaling, all %zu known icons once (ms, best of 5)\n", icon_count);
    std::printf("  bicubic, premultiplied      %8.2f   (aim at most 150 ms: %s)\n", filter,
                filter <= 150 ? "holds" : "MISSED");
    std::printf("  memcpy of the %.1f MB output %8.3f   ratio %.0f\n", out_bytes / 1e6, copy,
                copy > 0 ? filter / copy : 0.0);
    return 0;
}

}  // namespace

int faces_part(int rounds) {
    static volatile std::uint32_t count_and_table[2] = {0, 0};
    static std::uint8_t copy[6];
    const u32 at = static_cast<u32>(reinterpret_cast<std::uintptr_t>(count_and_table));
    const double off = best(5, rounds, [](int) { portrait_override_refresh(); });
    portrait_fix_memory& memory = portrait_game_memory();
    const double proved = best(5, rounds / 20, [&](int) {
        std::uint16_t count = 0;
        std::uint32_t table = 0;
        memory.read(at, &count, 2);
        memory.read(at + 4, &table, 4);
    });
    const double waiting = best(5, rounds, [&](int) {
        std::uint16_t count = 0;
        std::uint32_t table = 0;
        memory.read_resident(at, &count, 2);
        memory.read_resident(at + 4, &table, 4);
    });
    const double floor = best(5, rounds, [&](int) {
        std::memcpy(copy, const_cast<const std::uint32_t*>(count_and_table), 6);
    });
    std::printf("face fix refresh, per window message (us, best of 5 x %d)\n", rounds);
    std::printf("  off (not armed)             %8.3f\n", off * 1000);
    std::printf("  armed, resources not loaded %8.3f   (%.0fx the copy)\n", waiting * 1000, waiting / std::max(floor, 1e-9));
    std::printf("  the same with proved reads  %8.3f   (game_read: VirtualQuery, ReadProcessMemory)\n", proved * 1000);
    std::printf("  copy of the 6 bytes         %8.3f\n", floor * 1000);
    return 0;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (argc > 2 && std::string(argv[2]) == "icons") return icons_part();
    if (argc > 2 && std::string(argv[2]) == "faces") return faces_part(rounds);
    const bool with_manifest = argc <= 2 || std::string(argv[2]) != "registry";
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const fs::path dir = fs::path(exe).parent_path();
    if (const int r = registry_part(dir, rounds)) return r;
    if (with_manifest)
        if (const int r = manifest_part(dir)) return r;
    return icons_part();
}
