// The stand-in game logic R3Game.dll, called by the world's program as
// `int r3_game_main(const char* folder)`. The program hands over the installation folder
// its installer registered (the registry value "InstalledTo", empty when there is none),
// or "." when it is a launch copy. The logic then behaves like the game where it
// matters to the launcher:
//   1. it uses that folder for its files ("." = the working folder);
//   2. it reads "gl.cfg" there and loads the renderer library its "DLL" line names
//      (lines outside any BEGIN/END section; the game compares keys ignoring case);
//   3. it follows the optional plan "r3game-plan.txt" in that folder, one step a line:
//        call NAME        call the renderer export NAME without arguments (the first call
//                         starts our shim, which may end the process with its own code)
//        delay MS         keep running for MS milliseconds (window messages dispatched
//                         once the game has a window)
//        exit CODE        the exit code to return (default 0)
//      and the steps of a menu session, played through the renderer as the game does:
//        screen           create the game window (a 640 x 480 popup at the origin), then
//                         sgl_InitHardware, sgl_InitScreen (full screen requested, 640 x 480
//                         x 16) and sgl_SwitchActiveScreen
//        background NAME  load the texture NAME (sgl_LoadTexture, the name as written,
//                         relative to the working folder) and draw it at the origin of the
//                         back buffer
//        sprites          load the sprite scene's small textures by name and draw them
//                         (testworld/standin/sprite_scene.h)
//        resources        load the game's resource table into its image (resource_table.cpp)
//        faces            note what the face selection table and resource 4025 hold
//        menu             draw the menu over it (testworld/standin/scene.cpp); "menu
//                         backdrop" fills the screen with the menu's own colour first
//        present N        N frames: sgl_Flip, then about 16 ms of window messages each
//        shot FILE        the window's client area as the screen shows it, captured into
//                         the 24-bit BMP FILE in the working folder (the report says how
//                         many other windows lay over it, which the file then shows)
//        match KIND N     N frames of a match whose library "activesim.dll" (in that
//                         folder) draws its ticker of KIND over a 3D scene
//                         (testworld/standin/match_scene.h)
//        wait             run the window's messages until the player closes it (as the
//                         game stays on its menu); without a window nothing to wait for
//      and the game's user interface in memory (testworld/standin/ui_world.h):
//        ui               lay out the interface objects on the game window (after
//                         "screen"); what is posted to them is handled and reported
//        ui report        report the state of every control
//        dropdown open    open the combo box's drop-down list (it takes the mouse
//                         capture); "dropdown close" closes it
//        savelist         the save list: its times formatted with the flags of its two
//                         time-format sites
//        slider N         drag the 159-pixel slider of a screen laid out at the game's
//                         addresses: left button down, N moves each redrawing and copying
//                         the slider's strip, one wider redraw, release
//                         (testworld/standin/slider_scene.cpp)
//        nav imports|scene  dialogs and the grounds map (testworld/standin/nav_world.h)
//        lineup scene|play [MS]|report  the team line-up screen, played with the mouse
//                         (testworld/standin/lineup_screen.h)
//      Once it has a window, every key and mouse-button message its window procedure
//      receives is an "input=" line of the report.
//   4. it writes what it did to "r3game-report.txt" in the working folder, one
//      "key=value" line per fact, flushed as it goes, so a test can read it even after a
//      renderer ended the process.
// Exit codes of its own: 2 no "gl.cfg" or no "DLL" line in it, 3 the library did not load,
// 4 a planned export is missing, 5 a session step failed (no window or screen, a texture
// not loaded, a draw or present answered wrongly, a capture failed; "failed=" says which).
#include "testworld/standin/lineup_screen.h"
#include "testworld/standin/match_scene.h"
#include "testworld/standin/scene.h"
#include "testworld/standin/nav_world.h"
#include "testworld/standin/ui_world.h"
#include "testworld/standin/slider_scene.h"
#include "testworld/standin/sprite_scene.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace standin_resources {
bool load();
std::string faces();
}  // namespace standin_resources

namespace {

FILE* report = nullptr;

void note(const std::string& key, const std::string& value) {
    if (!report) return;
    std::fprintf(report, "%s=%s\n", key.c_str(), value.c_str());
    std::fflush(report);
}

std::string trim(std::string s) {
    const char* blanks = " \t\r\n";
    s.erase(0, s.find_first_not_of(blanks));
    const std::size_t end = s.find_last_not_of(blanks);
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

bool sameWord(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

std::string firstWord(const std::string& line) {
    const std::string t = trim(line);
    return t.substr(0, t.find_first_of(" \t"));
}

std::string inFolder(const std::string& folder, const char* name) {
    return folder == "." ? std::string(name) : folder + "\\" + name;
}

// The "DLL" value outside sections, or "" when there is none or no file.
std::string rendererName(const std::string& path, bool& found) {
    found = false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    found = true;
    std::string name;
    bool inSection = false;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, f)) {
        const std::string line = buffer;
        const std::string word = firstWord(line);
        if (sameWord(word, "BEGIN")) inSection = true;
        if (sameWord(word, "END")) inSection = false;
        const std::size_t eq = line.find('=');
        if (inSection || eq == std::string::npos) continue;
        if (sameWord(trim(line.substr(0, eq)), "DLL") && name.empty()) name = trim(line.substr(eq + 1));
    }
    std::fclose(f);
    return name;
}

HMODULE renderer = nullptr;
HWND window = nullptr;
std::vector<std::string> mismatches;

void* exportNamed(const char* name) { return reinterpret_cast<void*>(GetProcAddress(renderer, name)); }

void noteMismatch(bool ok, const char* what, std::uint32_t got, std::uint32_t want) {
    if (ok) return;
    char text[160];
    std::snprintf(text, sizeof text, "%s got=0x%08x want=0x%08x", what, got, want);
    mismatches.push_back(text);
    note("mismatch", text);
}

std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

using fn0 = std::uint32_t(__cdecl*)();
using fn1 = std::uint32_t(__cdecl*)(std::uintptr_t);
using fn3 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn4 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);

enum class step { done, failed, missing };

// The first export of `names` (null-terminated) the renderer lacks, or null.
const char* lacking(const char* const* names) {
    for (; *names; ++names)
        if (!exportNamed(*names)) return *names;
    return nullptr;
}

// What the window procedure received, for the tests that play the game: key presses and
// releases with their virtual key and flags, mouse buttons with the position the game
// reads (16-bit signed x and y, the logical position behind the shim).
void noteInput(HWND, UINT m, WPARAM wp, LPARAM lp) {
    const char* key = m == WM_KEYDOWN ? "keydown" : m == WM_KEYUP ? "keyup" : m == WM_SYSKEYDOWN ? "syskeydown"
                    : m == WM_SYSKEYUP ? "syskeyup" : nullptr;
    char text[96];
    if (key) {
        std::snprintf(text, sizeof text, "%s vk=%02x alt=%d repeat=%d", key, static_cast<unsigned>(wp),
                      (lp >> 29) & 1 ? 1 : 0, (lp >> 30) & 1 ? 1 : 0);
        note("input", text);
        return;
    }
    static const char* const buttons[] = {"lbuttondown", "lbuttonup", "lbuttondblclk", "rbuttondown", "rbuttonup",
                                          "rbuttondblclk", "mbuttondown", "mbuttonup", "mbuttondblclk"};
    if (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONDBLCLK) {
        std::snprintf(text, sizeof text, "%s x=%d y=%d", buttons[m - WM_LBUTTONDOWN], static_cast<short>(LOWORD(lp)),
                      static_cast<short>(HIWORD(lp)));
        note("input", text);
    }
}

step setUpScreen(std::string& why) {
    static const char* const needed[] = {"sgl_InitHardware", "sgl_InitScreen", "sgl_SwitchActiveScreen", nullptr};
    if (const char* name = lacking(needed)) {
        why = name;
        return step::missing;
    }
    if (!window) window = standin_scene::create_game_window();
    standin_scene::add_message_observer(noteInput);
    if (!window) {
        why = "window";
        return step::failed;
    }
    note("window", hex(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window))));
    const std::uint32_t hardware = reinterpret_cast<fn1>(exportNamed("sgl_InitHardware"))(0);
    std::int32_t mode[3] = {640, 480, 16};
    const std::uint32_t screen = reinterpret_cast<fn4>(exportNamed("sgl_InitScreen"))(
        reinterpret_cast<std::uintptr_t>(window), 1, 0, reinterpret_cast<std::uintptr_t>(mode));
    const std::uint32_t active = screen ? reinterpret_cast<fn1>(exportNamed("sgl_SwitchActiveScreen"))(0) : 0;
    standin_scene::pump_messages();
    note("screen", "hardware=" + std::to_string(hardware) + " screen=" + std::to_string(screen) +
                       " active=" + std::to_string(active));
    if (!screen || !active) {
        why = "screen";
        return step::failed;
    }
    return step::done;
}

step drawBackground(const std::string& name, std::string& why) {
    static const char* const needed[] = {"sgl_LoadTexture", "sgl_SetRenderDest", "sgl_DrawBitmapRect", nullptr};
    if (const char* missing = lacking(needed)) {
        why = missing;
        return step::missing;
    }
    const std::uint32_t texture = reinterpret_cast<fn4>(exportNamed("sgl_LoadTexture"))(
        reinterpret_cast<std::uintptr_t>(name.c_str()), 0, 0, 0);
    note("background", name + " texture=" + hex(texture));
    if (!texture || reinterpret_cast<fn1>(exportNamed("sgl_SetRenderDest"))(0) != 1 ||
        reinterpret_cast<fn3>(exportNamed("sgl_DrawBitmapRect"))(texture, 0, 0) != 1) {
        why = "background " + name;
        return step::failed;
    }
    return step::done;
}

step drawMenu(bool backdrop, std::string& why) {
    if (const char* missing = lacking(standin_scene::menu_exports)) {
        why = missing;
        return step::missing;
    }
    const bool ok = standin_scene::draw_menu({exportNamed, noteMismatch}, backdrop);
    note("menu", ok ? "drawn" : "mismatch");
    if (!ok) why = "menu";
    return ok ? step::done : step::failed;
}

step drawSprites(std::string& why) {
    if (const char* missing = lacking(standin_sprites::sprite_exports)) {
        why = missing;
        return step::missing;
    }
    const unsigned drawn = standin_sprites::draw_sprite_scene({exportNamed, noteMismatch});
    const unsigned all = sizeof standin_sprites::scene / sizeof standin_sprites::scene[0];
    note("sprites", std::to_string(drawn) + "/" + std::to_string(all));
    if (drawn != all) why = "sprites";
    return drawn == all ? step::done : step::failed;
}

step presentFrames(unsigned count, std::string& why) {
    auto flip = reinterpret_cast<fn0>(exportNamed("sgl_Flip"));
    if (!flip) {
        why = "sgl_Flip";
        return step::missing;
    }
    unsigned shown = 0;
    for (unsigned i = 0; i < count; ++i) {
        shown += flip() == 1 ? 1 : 0;
        standin_scene::run_messages(16);
    }
    note("presented", std::to_string(shown) + "/" + std::to_string(count));
    if (shown != count) why = "present";
    return shown == count ? step::done : step::failed;
}

step takeShot(const std::string& file, std::string& why) {
    if (!window) {
        why = "shot without a window";
        return step::failed;
    }
    // What was drawn last reaches the screen with the next messages (a deferred full-screen
    // layout, its repaint).
    standin_scene::run_messages(250);
    RECT area{};
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    // Windows over the game before or after the capture: then the file shows them.
    unsigned covering = standin_scene::windows_covering(window);
    QueryPerformanceCounter(&start);
    const std::string failed = standin_scene::capture_client(window, file.c_str(), area);
    QueryPerformanceCounter(&end);
    covering += standin_scene::windows_covering(window);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                                             static_cast<double>(frequency.QuadPart));
    note("shot", file + " " + std::to_string(area.right - area.left) + "x" + std::to_string(area.bottom - area.top) +
                     " at=" + std::to_string(area.left) + "," + std::to_string(area.top) + " ms=" + ms +
                     " covered=" + std::to_string(covering) +
                     (failed.empty() ? std::string() : " failed: " + failed));
    if (!failed.empty()) why = "shot " + file;
    return failed.empty() ? step::done : step::failed;
}

}  // namespace

extern "C" __declspec(dllexport) int r3_game_main(const char* folder) {
    report = std::fopen("r3game-report.txt", "wb");
    const std::string base = folder ? folder : "";
    char text[MAX_PATH * 2] = {};
    note("folder", base);
    GetCurrentDirectoryA(sizeof text, text);
    note("cwd", text);
    GetModuleFileNameA(nullptr, text, sizeof text);
    note("program", text);

    bool haveConfig = false;
    const std::string dll = rendererName(inFolder(base, "gl.cfg"), haveConfig);
    note("gl.cfg", haveConfig ? "read" : "missing");
    if (dll.empty()) {
        note("exit", "2");
        return 2;
    }
    note("dll", dll);
    renderer = LoadLibraryA(inFolder(base, dll.c_str()).c_str());
    if (!renderer) {
        note("load", "failed " + std::to_string(GetLastError()));
        note("exit", "3");
        return 3;
    }
    GetModuleFileNameA(renderer, text, sizeof text);
    note("loaded", text);

    int code = 0;
    if (FILE* plan = std::fopen(inFolder(base, "r3game-plan.txt").c_str(), "rb")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, plan)) {
            const std::string line = trim(buffer);
            const std::string word = firstWord(line);
            const std::string arg = trim(line.substr(word.size()));
            std::string why;
            step result = step::done;
            if (word == "delay") {
                note("delay", arg);
                const DWORD ms = static_cast<DWORD>(std::strtoul(arg.c_str(), nullptr, 10));
                if (window) standin_scene::run_messages(ms);
                else Sleep(ms);
            } else if (word == "exit") {
                code = static_cast<int>(std::strtol(arg.c_str(), nullptr, 10));
            } else if (word == "call") {
                auto fn = reinterpret_cast<unsigned(__cdecl*)()>(GetProcAddress(renderer, arg.c_str()));
                if (!fn) {
                    why = arg;
                    result = step::missing;
                } else {
                    note("call", arg);
                    note("result", std::to_string(fn()));
                }
            } else if (word == "screen") {
                result = setUpScreen(why);
            } else if (word == "background") {
                result = drawBackground(arg, why);
            } else if (word == "resources") {
                const bool loaded = standin_resources::load();
                note("resources", loaded ? "loaded" : "failed");
                if (!loaded) {
                    why = "resources";
                    result = step::failed;
                }
            } else if (word == "faces") {
                note("faces", standin_resources::faces());
            } else if (word == "sprites") {
                result = drawSprites(why);
            } else if (word == "menu") {
                result = drawMenu(arg == "backdrop", why);
            } else if (word == "present") {
                result = presentFrames(static_cast<unsigned>(std::strtoul(arg.c_str(), nullptr, 10)), why);
            } else if (word == "shot") {
                result = takeShot(arg, why);
            } else if (word == "ui" && arg == "report") {
                standin_ui::report_state();
            } else if (word == "ui") {
                if (!window || !standin_ui::build_scene(window, note)) {
                    why = "ui";
                    result = step::failed;
                }
            } else if (word == "dropdown") {
                standin_ui::open_dropdown(arg == "open");
            } else if (word == "nav") {
                if (!standin_nav::plan(arg, window, note, why)) result = step::failed;
            } else if (word == "lineup") {
                if (!standin_lineup::plan(arg, window, {exportNamed, noteMismatch}, note, why)) result = step::failed;
            } else if (word == "savelist") {
                standin_ui::report_save_list(note);
            } else if (word == "slider") {
                if (!window) {
                    why = "slider without a window";
                    result = step::failed;
                } else if (!standin_scene::drag_slider({exportNamed, noteMismatch}, window,
                                                       static_cast<unsigned>(std::strtoul(arg.c_str(), nullptr, 10)),
                                                       note, why)) {
                    result = step::failed;
                }
            } else if (word == "match") {
                const std::string kind = firstWord(arg);
                const unsigned frames = static_cast<unsigned>(std::strtoul(trim(arg.substr(kind.size())).c_str(), nullptr, 10));
                why = standin_match::play({exportNamed, noteMismatch}, inFolder(base, "activesim.dll"), kind, frames, note);
                if (!why.empty()) result = step::failed;
            } else if (word == "wait") {
                note("wait", "until closed");
                while (window && IsWindow(window)) standin_scene::run_messages(50);
                note("closed", "1");
            }
            if (result != step::done) {
                std::fclose(plan);
                const int failure = result == step::missing ? 4 : 5;
                note(result == step::missing ? "missing" : "failed", why);
                note("exit", std::to_string(failure));
                if (report) std::fclose(report);
                report = nullptr;
                return failure;
            }
        }
        std::fclose(plan);
    }
    note("exit", std::to_string(code));
    if (report) std::fclose(report);
    report = nullptr;
    return code;
}
