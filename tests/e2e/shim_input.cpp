// The player's input through the shim's window procedure, end to end under Wine and Xvfb:
// the world's program plays its menu through the game logic, our shim and the stand-in
// renderer in each display mode and then waits on its menu, while this test posts real
// window messages to the game window (keys, clicks, a click in the black bars). The game
// logic writes every key and button message its window procedure receives into its report
// ("input=" lines); what arrived must be what the shim lets through, at the logical
// position it maps to. The game folders stay in R3_BIN_DIR/e2e-shim-input/CASE.
#include "tests/e2e/hd_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace r3scene;

std::vector<std::string> inputs(const fs::path& game) {
    std::vector<std::string> got;
    std::istringstream in(readFile(game / "r3game-report.txt"));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("input=", 0) == 0) got.push_back(line.substr(6));
    }
    return got;
}

// Starts the game, waits until its menu was presented, plays `player` against its window
// and closes it. The game's exit code (99: killed, 0xFFFFFFFF: not started or no window).
template <class Player>
DWORD playWith(const fs::path& dir, Player player) {
    std::wstring cmd = L"\"" + (dir / "rasenko3.exe").wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW((dir / "rasenko3.exe").c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                        &pi))
        return 0xFFFFFFFF;
    HWND window = nullptr;
    for (int i = 0; i < 600 && !window; ++i) {
        const auto report = gameReport(dir);
        const auto w = report.find("window"), shown = report.find("presented");
        if (w != report.end() && shown != report.end())
            window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoul(w->second.c_str(), nullptr, 16)));
        else if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0)
            break;
    }
    DWORD code = 0xFFFFFFFF;
    if (window) {
        // The deferred full-screen layout follows the first frame: let it settle.
        Sleep(300);
        player(window);
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        TerminateProcess(pi.hProcess, 99);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

constexpr LPARAM first_down = 1, alt = LPARAM(1) << 29;
constexpr LPARAM release = first_down | (LPARAM(1) << 30) | (LPARAM(1) << 31);

TEST(ShimInput, KeysAndClicksReachTheGameAsTheShimMapsThem) {
    // The screen of the tests is 1280 x 1024: windowed 1024 x 768; 4:3 full screen 1280 x 960
    // between bars of 32 at the top and bottom; stretched over the whole screen.
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    const struct {
        const char* name;
        std::uint32_t mode;
        POINT centre, top;                  // client points: the picture's centre, 10 pixels below the top
        std::vector<std::string> expected;  // the game's inputs, in order
    } cases[] = {
        {"windowed", display_mode_windowed, {512, 384}, {640, 10},
         {"keydown vk=79 alt=0 repeat=0", "keyup vk=79 alt=0 repeat=1", "syskeydown vk=79 alt=1 repeat=0",
          "syskeyup vk=79 alt=1 repeat=1", "lbuttondown x=320 y=240", "lbuttonup x=320 y=240",
          "rbuttondown x=400 y=6", "rbuttonup x=400 y=6"}},
        {"fullscreen_4_3", display_mode_fullscreen_4_3, {640, 512}, {640, 10},
         // The top bar: the press is swallowed, the release arrives above the picture.
         {"keydown vk=79 alt=0 repeat=0", "keyup vk=79 alt=0 repeat=1", "syskeydown vk=79 alt=1 repeat=0",
          "syskeyup vk=79 alt=1 repeat=1", "lbuttondown x=320 y=240", "lbuttonup x=320 y=240",
          "rbuttonup x=320 y=-1"}},
        {"fullscreen_stretched", display_mode_fullscreen_stretched, {640, 512}, {640, 10},
         {"keydown vk=79 alt=0 repeat=0", "keyup vk=79 alt=0 repeat=1", "syskeydown vk=79 alt=1 repeat=0",
          "syskeyup vk=79 alt=1 repeat=1", "lbuttondown x=320 y=240", "lbuttonup x=320 y=240",
          "rbuttondown x=320 y=4", "rbuttonup x=320 y=4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ini = std::string("[Display]\r\nMode=") + display_mode_name(c.mode) + "\r\nWindowWidth=1024\r\n";
        const std::string plan = "screen\nbackground Bilder\\Hintergrund.tga\nmenu\npresent 6\nwait\nexit 0\n";
        const fs::path dir = makeGameFolder(r3test::binaryDir() / "e2e-shim-input" / c.name, ini, plan);
        const DWORD code = playWith(dir, [&](HWND w) {
            // F10 with no line-up overlay to take it, and Alt+F10: the game's. (The key
            // messages go as plain ones where the real F10 is a system key, so that the
            // window's default procedure opens no menu loop.)
            PostMessageW(w, WM_KEYDOWN, VK_F10, first_down);
            PostMessageW(w, WM_KEYUP, VK_F10, release);
            PostMessageW(w, WM_SYSKEYDOWN, VK_F10, first_down | alt);
            PostMessageW(w, WM_SYSKEYUP, VK_F10, release | alt);
            PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.centre.x, c.centre.y));
            PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(c.centre.x, c.centre.y));
            PostMessageW(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(c.top.x, c.top.y));
            PostMessageW(w, WM_RBUTTONUP, 0, MAKELPARAM(c.top.x, c.top.y));
            // The display keys, last (they change the layout): never the game's.
            PostMessageW(w, WM_KEYDOWN, VK_F11, first_down);
            PostMessageW(w, WM_KEYUP, VK_F11, release);
            PostMessageW(w, WM_SYSKEYDOWN, VK_RETURN, first_down | alt);
            PostMessageW(w, WM_SYSKEYUP, VK_RETURN, release | alt);
            Sleep(300);
        });
        EXPECT_EQ(code, 0u);
        const std::string report = readFile(dir / "r3game-report.txt");
        EXPECT_EQ(inputs(dir), c.expected) << report;
        EXPECT_NE(report.find("closed=1"), std::string::npos) << report;
    }
}

std::vector<std::string> linesWith(const std::string& text, const std::string& start) {
    std::vector<std::string> got;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(start, 0) == 0) got.push_back(line);
    }
    return got;
}

TEST(ShimInput, SliderDragWaitsForTheMotionTimer) {
    // The game's 159-pixel slider holds the mouse while the player drags its thumb with the
    // real left button: each move redraws the slider's strip (200 x 51 HD pixels), which
    // waits for the motion timer; the wider redraw (400 x 51) is shown at once.
    const std::string plan = "screen\nbackground Bilder\\Hintergrund.tga\nmenu\npresent 6\nslider 6\nexit 0\n";
    const fs::path dir = makeGameFolder(r3test::binaryDir() / "e2e-shim-input" / "slider",
                                        "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n", plan);
    ASSERT_EQ(runGame(dir), 0u) << readFile(dir / "r3game-report.txt");
    const std::string report = readFile(dir / "r3game-report.txt"), detail = readFile(dir / "r3hd.log");
    EXPECT_NE(report.find("slider=move=1 held=1"), std::string::npos) << "the button is held for real\n" << report;
    const auto deferred = linesWith(detail, "motion deferred present=");
    const auto shown = linesWith(detail, "motion shown after_ms=");
    ASSERT_FALSE(deferred.empty()) << detail;
    for (const std::string& line : deferred) EXPECT_NE(line.find(" rect=200x51 slider=159"), std::string::npos) << line;
    // Every deferred strip is shown by the timer, never before 10 ms on its clock.
    EXPECT_EQ(shown.size(), deferred.size()) << detail;
    for (const std::string& line : shown) EXPECT_GE(std::atoi(line.c_str() + std::strlen("motion shown after_ms=")), 10) << line;
}

}  // namespace
