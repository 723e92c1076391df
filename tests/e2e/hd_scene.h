#pragma once
// The scripted menu session of the world's program and what its screenshots must show, for
// the end-to-end tests that look at the game's screen (a game folder of their own, or one
// the launcher made for a profile).
//
// The session: the world's program (a launch copy, so the game logic R3Game.dll uses its
// working folder) loads our shim through "gl.cfg", the shim loads the stand-in renderer
// R3REAL.dll; the plan "r3game-plan.txt" sets up the screen, draws a background texture
// and the menu over it, presents frames and captures the window's client area into a BMP
// file. The background's native picture is one of the world's 640 x 480 TGA files copied
// into the game folder (`nativeBackground`); where "HDAssets\manifest.tsv" names the
// texture, the HD frame shows the world's 1024 x 768 picture instead (`hdBackground`).
#include "launcher/install/game_launch_rules.h"
#include "shim/core/display_layout.h"
#include "testworld/gen/hd_images.h"
#include "testworld/standin/scene.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace r3scene {

namespace fs = std::filesystem;

// A picture of 0xFFRRGGBB pixels, rows top to bottom.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
    std::uint32_t at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

inline std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A 24- or 32-bit uncompressed BMP file (rows bottom-up or top-down); empty when it is none.
inline Picture readBmp(const fs::path& file) {
    const std::string b = readFile(file);
    Picture pic;
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8); };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return pic;
    const std::uint32_t offset = u32(10), compression = u32(30), bits = u16(28);
    const std::int32_t w = static_cast<std::int32_t>(u32(18)), h = static_cast<std::int32_t>(u32(22));
    if (w <= 0 || h == 0 || (bits != 24 && bits != 32) || compression != 0) return pic;
    const int rows = h < 0 ? -h : h;
    const std::size_t stride = (static_cast<std::size_t>(w) * (bits / 8) + 3) & ~std::size_t(3);
    if (b.size() < offset + stride * rows) return pic;
    pic.width = w;
    pic.height = rows;
    pic.pixels.resize(static_cast<std::size_t>(w) * rows);
    for (int y = 0; y < rows; ++y) {
        const std::size_t row = offset + stride * static_cast<std::size_t>(h < 0 ? y : rows - 1 - y);
        for (int x = 0; x < w; ++x) {
            const auto* s = reinterpret_cast<const unsigned char*>(b.data() + row + x * (bits / 8));
            pic.pixels[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | std::uint32_t(s[2]) << 16 | std::uint32_t(s[1]) << 8 | s[0];
        }
    }
    return pic;
}

// The game's own 640 x 480 picture of a background texture, by the name the game loads it
// by (relative to its folder): the world's TGA file "scene/" + that name.
inline Picture nativeBackground(std::string texture) {
    std::replace(texture.begin(), texture.end(), '\\', '/');
    return Picture{640, 480, testworld::nativeBackgroundPicture(texture)};
}

// The world's HD picture of `file` (testworld/gen: backgroundPicture of its file name).
inline Picture hdBackground(const std::string& file) {
    return Picture{1024, 768, testworld::backgroundPicture(file)};
}

// The plan of one scene: screen, background, menu, presents, the shot.
inline std::string scenePlan(const std::string& texture, const std::string& shot, unsigned frames = 6) {
    std::ostringstream p;
    p << "screen\nbackground " << texture << "\nmenu\npresent " << frames << "\nshot " << shot << "\nexit 0\n";
    return p.str();
}

// Makes a game folder play the scene: its plan, and the world's native textures
// ("scene/Bilder/...") in the folder (also for a game folder the launcher made for a
// profile).
inline void prepareScene(const fs::path& game, const std::string& plan) {
    const fs::path scene = r3test::binaryDir() / "world" / "scene";
    for (const auto& e : fs::recursive_directory_iterator(scene)) {
        const fs::path to = game / fs::relative(e.path(), scene);
        if (e.is_directory()) fs::create_directories(to);
        else fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
    }
    writeFile(game / "r3game-plan.txt", plan);
}

// A game folder of its own from the world: the GOG program as its launch copy, the game
// logic, "gl.cfg" naming the shim, our shim as D3D_Dll.dll, the stand-in renderer as
// R3REAL.dll, the world's HDAssets, the given R3HD.ini (none when empty), the native
// textures and the plan.
inline fs::path makeGameFolder(const fs::path& dir, const std::string& ini, const std::string& plan) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path bin = r3test::binaryDir();
    writeFile(dir / "rasenko3.exe", launcher::makeLaunchCopy(readFile(bin / "world" / "installations" / "gog" / "rasenko3.exe")));
    fs::copy_file(bin / "standin" / "logic" / "R3Game.dll", dir / "R3Game.dll");
    fs::copy_file(bin / "D3D_Dll.dll", dir / "D3D_Dll.dll");
    fs::copy_file(bin / "standin" / "R3REAL.dll", dir / "R3REAL.dll");
    fs::copy(bin / "world" / "hdassets" / "HDAssets", dir / "HDAssets", fs::copy_options::recursive);
    writeFile(dir / "gl.cfg", "DLL = D3D_Dll.dll\r\nWINDOW = 1\r\n");
    if (!ini.empty()) writeFile(dir / "R3HD.ini", ini);
    prepareScene(dir, plan);
    return dir;
}

// "key=value" lines of the game logic's report; a repeated key keeps its last value.
inline std::map<std::string, std::string> gameReport(const fs::path& game) {
    std::map<std::string, std::string> r;
    std::istringstream in(readFile(game / "r3game-report.txt"));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos) r[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return r;
}

// Runs the program in its folder with extra environment variables; its exit code
// (0xFFFFFFFF: not started, 99: killed after `timeoutMs`).
inline DWORD runGame(const fs::path& dir, const std::vector<std::pair<std::wstring, std::wstring>>& env = {},
                     DWORD timeoutMs = 60000) {
    for (const auto& [k, v] : env) SetEnvironmentVariableW(k.c_str(), v.c_str());
    std::wstring cmd = L"\"" + (dir / "rasenko3.exe").wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    DWORD code = 0xFFFFFFFF;
    if (CreateProcessW((dir / "rasenko3.exe").c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    for (const auto& kv : env) SetEnvironmentVariableW(kv.first.c_str(), nullptr);
    return code;
}

// ---- what a screenshot must show -------------------------------------------------------

inline int channelDistance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(static_cast<int>(a >> s & 0xFF) - static_cast<int>(b >> s & 0xFF)));
    return d;
}

// True when every channel of `got` lies within `tolerance` of the range its source pixels
// span: the source pixels around the point (fx, fy) the screen pixel's centre maps to (one
// pixel where it maps exactly onto a pixel centre, else the 2 x 2 around it). Whatever the
// weights and rounding of a filter that keeps sample centres aligned, its output lies there;
// a picture shifted or scaled out of place does not.
inline bool withinSourceRange(const Picture& source, double fx, double fy, std::uint32_t got, int tolerance) {
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const int x1 = fx - x0 > 1e-6 ? x0 + 1 : x0, y1 = fy - y0 > 1e-6 ? y0 + 1 : y0;
    for (int shift = 0; shift < 24; shift += 8) {
        int lo = 255, hi = 0;
        for (int y : {y0, y1})
            for (int x : {x0, x1}) {
                const int v = static_cast<int>(source.at(x, y) >> shift & 0xFF);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        const int g = static_cast<int>(got >> shift & 0xFF);
        if (g < lo - tolerance || g > hi + tolerance) return false;
    }
    return true;
}

// The menu's draws in the 640 x 480 picture, with a margin for scaling.
inline bool onMenu(double lx, double ly) {
    using namespace standin_scene;
    const bool panel = lx >= menu_panel_left - 4 && lx < menu_panel_left + menu_panel_width + 4 && ly >= menu_panel_top - 4 &&
                       ly < menu_panel_top + menu_panel_height + 4;
    const bool line = ly >= menu_line_y - 3 && ly <= menu_line_y + 3 && lx >= menu_line_left - 3 && lx <= menu_line_right + 3;
    return panel || line;
}

// One check of a screenshot: how many samples were compared and how many matched, with the
// first mismatches described.
struct Samples {
    int compared = 0, matched = 0;
    std::string misses;
    void add(bool ok, int x, int y, std::uint32_t got, std::uint32_t want) {
        ++compared;
        if (ok) ++matched;
        else if (compared - matched <= 8) {
            char t[96];
            std::snprintf(t, sizeof t, " (%d,%d) got %06x want %06x;", x, y, got & 0xFFFFFF, want & 0xFFFFFF);
            misses += t;
        }
    }
    std::string describe() const {
        return std::to_string(matched) + " of " + std::to_string(compared) + " samples match;" + misses;
    }
};

// Where the 1024 x 768 frame lies in a screenshot of the client area, for a display mode.
inline DisplayLayout pictureIn(const Picture& shot, std::uint32_t mode) {
    DisplayLayout l;
    display_calculate(mode, shot.width, shot.height, &l);
    return l;
}

// Compares the screenshot's picture area with `source` scaled to it (the HD frame at
// 1024 x 768, or the native picture at 640 x 480 upscaled) on a grid of samples off the
// menu (`withinSourceRange`, with 2 for rounding).
inline Samples comparePicture(const Picture& shot, const DisplayLayout& l, const Picture& source) {
    Samples s;
    for (int y = l.y; y < l.y + l.height; y += 7)
        for (int x = l.x; x < l.x + l.width; x += 11) {
            const double fx = (x - l.x + 0.5) * source.width / l.width - 0.5, fy = (y - l.y + 0.5) * source.height / l.height - 0.5;
            if (onMenu(fx * 640 / source.width, fy * 480 / source.height)) continue;
            const std::uint32_t got = shot.at(x, y);
            s.add(withinSourceRange(source, fx, fy, got, 2), x, y, got,
                  source.at(static_cast<int>(fx + 0.5), static_cast<int>(fy + 0.5)));
        }
    return s;
}

// The menu panel's own colour inside it, away from its sprites.
inline Samples comparePanel(const Picture& shot, const DisplayLayout& l) {
    Samples s;
    for (int ly = 250; ly < 276; ly += 6)
        for (int lx = 336; lx < 376; lx += 8) {
            const int x = l.x + lx * l.width / 640, y = l.y + ly * l.height / 480;
            const std::uint32_t got = shot.at(x, y);
            s.add(channelDistance(got, standin_scene::menu_panel_color) <= 2, x, y, got, standin_scene::menu_panel_color);
        }
    return s;
}

// Everything of the client area outside the picture is black.
inline Samples compareBars(const Picture& shot, const DisplayLayout& l) {
    Samples s;
    for (int y = 0; y < shot.height; y += 3)
        for (int x = 0; x < shot.width; x += 7) {
            if (x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height) continue;
            const std::uint32_t got = shot.at(x, y);
            s.add((got & 0xFFFFFF) == 0, x, y, got, 0xFF000000u);
        }
    return s;
}

}  // namespace r3scene
