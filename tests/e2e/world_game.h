#pragma once
// The world's program started in a game folder of its own (our shim as its renderer), for
// the end-to-end tests that play it with real window messages and read its report
// ("key=value"; a repeated key keeps its last value).
#include "shim/core/display_layout.h"
#include "tests/e2e/hd_scene.h"
#include "tests/e2e/screen_shot.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace r3scene {

using Report = std::map<std::string, std::string>;

// A game running in a folder of its own; its window's handle comes from its report.
class RunningGame {
public:
    RunningGame(const std::filesystem::path& folder, const std::string& name, const std::string& program, const std::string& ini, const std::string& plan,
                const std::vector<std::pair<std::wstring, std::wstring>>& env = {}, const std::string& renderer = "") {
        dir_ = r3scene::makeGameFolder(r3test::binaryDir() / folder / name, ini, plan);
        if (!renderer.empty()) r3scene::writeFile(dir_ / "gl.cfg", "DLL = " + renderer + "\r\nWINDOW = 1\r\n");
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
    std::filesystem::path dir_;
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

// The screen point of a logical point (lx, ly) of the game's 640 x 480 picture (its pixel's
// centre) in `window` shown in display mode `mode`.
inline POINT gameScreenPoint(HWND window, std::uint32_t mode, int lx, int ly) {
    RECT c{};
    GetClientRect(window, &c);
    DisplayLayout l;
    display_calculate(mode, c.right, c.bottom, &l);
    POINT p{l.x + static_cast<LONG>((2 * lx + 1) * l.width / 1280), l.y + static_cast<LONG>((2 * ly + 1) * l.height / 960)};
    ClientToScreen(window, &p);
    return p;
}

// Real input as a player makes it (SendInput): the pointer moved to a screen point, a mouse
// button event (each given 60 ms to arrive), a key pressed and let go.
inline void sendPointerTo(POINT p) {
    SetCursorPos(p.x, p.y);
    INPUT in{};
    in.type = INPUT_MOUSE;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    in.mi.dx = static_cast<LONG>((p.x * 65535LL) / (w > 1 ? w - 1 : 1));
    in.mi.dy = static_cast<LONG>((p.y * 65535LL) / (h > 1 ? h - 1 : 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    Sleep(60);
}
inline void sendButton(DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof in);
    Sleep(60);
}
inline void sendTap(WORD vk) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof in[0]);
}

// The game's HD picture as the screen shows it in `window` (display mode `mode`), sampled
// back to 1024 x 768; 0 where the window shows nothing of it.
inline std::vector<std::uint32_t> hdFrame(HWND window, std::uint32_t mode = display_mode_windowed) {
    const r3e2e::Shot shot = r3e2e::captureClient(window);
    DisplayLayout l;
    display_calculate(mode, shot.width, shot.height, &l);
    std::vector<std::uint32_t> frame(1024 * 768, 0);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            const int sx = l.x + x * l.width / 1024, sy = l.y + y * l.height / 768;
            if (!shot.pixels.empty() && sx < shot.width && sy < shot.height) frame[y * 1024 + x] = shot.at(sx, sy);
        }
    return frame;
}

}  // namespace r3scene
