// The comfort modules inside the world's program, end to end: the stand-in game (its
// logic R3Game.dll with the user interface of testworld/standin/ui_world.h) started
// through our shim, and a scripted player sending real window messages to its window.
// What the game did is in its report ("key=value"; a repeated key keeps its last value).
#include "shim/core/display_layout.h"
#include "tests/e2e/hd_scene.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Report = std::map<std::string, std::string>;

// A game running in a folder of its own; its window's handle comes from its report.
class RunningGame {
public:
    RunningGame(const std::string& name, const std::string& program, const std::string& ini, const std::string& plan,
                const std::vector<std::pair<std::wstring, std::wstring>>& env = {}) {
        dir_ = r3scene::makeGameFolder(r3test::binaryDir() / "e2e-comfort" / name, ini, plan);
        if (!program.empty())
            r3scene::writeFile(dir_ / "rasenko3.exe",
                               launcher::makeLaunchCopy(r3scene::readFile(r3test::binaryDir() / "world" / "parts" / program)));
        for (const auto& [k, v] : env) SetEnvironmentVariableW(k.c_str(), v.c_str());
        std::wstring cmd = L"\"" + (dir_ / "rasenko3.exe").wstring() + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = CreateProcessW((dir_ / "rasenko3.exe").c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  dir_.c_str(), &si, &pi_) != 0;
        for (const auto& kv : env) SetEnvironmentVariableW(kv.first.c_str(), nullptr);
    }
    ~RunningGame() {
        if (!started_) return;
        if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }
    Report report() const { return r3scene::gameReport(dir_); }
    std::string detailLog() const { return r3scene::readFile(dir_ / "r3hd.log"); }
    // Waits until the report satisfies `done` (true) or 20 s passed (false).
    bool waitFor(const std::function<bool(const Report&)>& done, int ms = 20000) const {
        for (int waited = 0; waited < ms; waited += 20) {
            if (done(report())) return true;
            if (started_ && WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0) return done(report());
            Sleep(20);
        }
        return false;
    }
    bool waitForKey(const std::string& key, const std::string& value, int ms = 20000) const {
        return waitFor([&](const Report& r) { auto it = r.find(key); return it != r.end() && it->second == value; }, ms);
    }
    HWND window() const {
        const Report r = report();
        auto it = r.find("window");
        return it == r.end() ? nullptr : reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoul(it->second, nullptr, 16)));
    }
    // Closes the game window and waits for the process; its exit code (99: killed).
    DWORD finish() {
        if (!started_) return 0xFFFFFFFF;
        if (HWND w = window()) PostMessageW(w, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi_.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    bool started() const { return started_; }

private:
    fs::path dir_;
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

// The player: wheel and tilt-wheel messages at a logical point of the game's picture, the
// pointer moved there first (the smooth scroll's later steps read the pointer).
struct Player {
    HWND window;
    std::uint32_t mode = display_mode_windowed;

    POINT screenPoint(int lx, int ly) const {
        RECT c{};
        GetClientRect(window, &c);
        DisplayLayout l;
        display_calculate(mode, c.right, c.bottom, &l);
        POINT p{l.x + static_cast<LONG>((2 * lx + 1) * l.width / 1280), l.y + static_cast<LONG>((2 * ly + 1) * l.height / 960)};
        ClientToScreen(window, &p);
        return p;
    }
    void wheel(int lx, int ly, int delta, WORD keys = 0, bool tilt = false) const {
        const POINT p = screenPoint(lx, ly);
        SetCursorPos(p.x, p.y);
        PostMessageW(window, tilt ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                     MAKEWPARAM(keys, static_cast<WORD>(static_cast<std::int16_t>(delta))), MAKELPARAM(p.x, p.y));
    }
};

const char* const kPlan = "screen\nui\npresent 3\nwait\nui report\nsavelist\nexit 0\n";
const char* const kIni = "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n";

std::string value(const Report& r, const std::string& key) {
    auto it = r.find(key);
    return it == r.end() ? "<none>" : it->second;
}

// Without a comfort module taking them, wheel messages reach the game, which ignores them;
// the save list formats with the flags its code carries.
TEST(ComfortGame, TheGameItselfIgnoresTheWheelAndKeepsItsTimeFormat) {
    RunningGame game("plain", "exe-gog-ui-twin", kIni, kPlan);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.waitForKey("ui", "scene")) << value(game.report(), "failed");
    ASSERT_TRUE(game.waitForKey("presented", "3/3"));
    Player player{game.window()};
    ASSERT_NE(player.window, nullptr);
    player.wheel(100, 200, -120);
    player.wheel(400, 388, 120, 0, true);
    ASSERT_TRUE(game.waitForKey("wheel_to_game", "2"));
    EXPECT_EQ(game.finish(), 0u);
    const Report r = game.report();
    EXPECT_EQ(value(r, "list_top"), "0");
    EXPECT_EQ(value(r, "hbar_pos"), "0");
    EXPECT_EQ(value(r, "savelist_flags"), "0a 0a");
    // 0x0A: no seconds, 24-hour clock; English (US) still adds its marker.
    EXPECT_EQ(value(r, "savelist_row_1"), "14:05 PM");
}

}  // namespace
