// The display layout on real windows under Wine: R3HD.ini reading, the window of each mode,
// repair of a window changed from outside, toggling and the deferred full screen.
#include "shim/core/display.h"
#include "shim/diag/detail_log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The process id keeps test processes running side by side apart. The folder is created on each
// call, so it comes back after a test has removed it.
std::filesystem::path tempFolder() {
    wchar_t buf[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, buf);
    auto dir = std::filesystem::path(buf) / ("r3hd-display-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    return dir;
}

// A detail log the test can read back.
struct CapturedLog {
    r3_log_stream stream;
    // Handed to the display code as its log. It points into this object, so the object must stay
    // in place and outlive that use.
    r3_log_stream* file = &stream;
    std::filesystem::path path;
    CapturedLog() {
        // Counts across the whole process, so two logs alive at the same time never share a file.
        static int n = 0;
        path = tempFolder() / ("detail-" + std::to_string(n++) + ".log");
        r3_log_create(stream, path.c_str());
    }
    ~CapturedLog() {
        // Closed before the removal, because Windows normally refuses to delete a file that is
        // still open.
        r3_log_close(stream);
        std::filesystem::remove(path);
    }
    std::string text() const {
        std::string out;
        // Binary mode keeps the line ends as written; the expected texts contain \r\n. A file that
        // cannot be opened reads as empty, so a search for an expected line then fails.
        std::FILE* f = _wfopen(path.c_str(), L"rb");
        if (!f) return out;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
        return out;
    }
    int count(const std::string& needle) const {
        const std::string t = text();
        int n = 0;
        for (auto p = t.find(needle); p != std::string::npos; p = t.find(needle, p + 1)) ++n;
        return n;
    }
};

void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::FILE* f = _wfopen(p.c_str(), L"wb");
    // ASSERT leaves only this helper. The calling test goes on, with the failure recorded.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Puts a zero byte after each character, which is correct UTF-16 for ASCII input only. The
// optional mark FF FE comes first.
std::string utf16le(const std::string& ascii, bool bom) {
    std::string out;
    if (bom) out += "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Mode and width are judged separately: an unknown mode falls back to windowed but keeps a valid
// width of 900, and a bad width becomes 0. The log shows the mode in force and the text found in
// the file. In the long case the 14 characters of fullscreen_4_3 and 49 of the 60 x make up the 63
// that are kept.
TEST(DisplayConfig, ReadsModeAndWidth) {
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
        std::uint32_t mode;
        std::int32_t width;
        // Looked up as a part of the log, so some rows give only the end of the line.
        std::string line;
    } cases[] = {
        {"no file", "", 0, 0, "display mode=windowed config=missing/default\r\n"},
        {"launcher default", "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n", 0, 1024,
         "display mode=windowed config=windowed\r\n"},
        {"4:3 full screen", "[Display]\r\nMode=fullscreen_4_3\r\nWindowWidth=1280\r\n", 1, 1280,
         "display mode=fullscreen_4_3 config=fullscreen_4_3\r\n"},
        {"stretched", "[Display]\r\nMode=fullscreen_stretched\r\n", 2, 0,
         "display mode=fullscreen_stretched config=fullscreen_stretched\r\n"},
        {"letter case differs", "[Display]\r\nMode=Fullscreen_4_3\r\n", 0, 0,
         "display mode=windowed config=Fullscreen_4_3\r\n"},
        {"unknown mode", "[Display]\r\nMode=kiosk\r\nWindowWidth=900\r\n", 0, 900, "display mode=windowed config=kiosk\r\n"},
        {"width 639 ignored", "[Display]\r\nWindowWidth=639\r\n", 0, 0, "display mode=windowed config=missing/default\r\n"},
        {"width 8193 ignored", "[Display]\r\nWindowWidth=8193\r\n", 0, 0, "config=missing/default\r\n"},
        {"width 8192 kept", "[Display]\r\nWindowWidth=8192\r\n", 0, 8192, "config=missing/default\r\n"},
        {"negative width ignored", "[Display]\r\nWindowWidth=-1280\r\n", 0, 0, "config=missing/default\r\n"},
        {"other section", "[Anzeige]\r\nMode=fullscreen_4_3\r\n", 0, 0, "config=missing/default\r\n"},
        {"UTF-16 file", utf16le("[Display]\r\nMode=fullscreen_stretched\r\nWindowWidth=1600\r\n", true), 2, 1600,
         "display mode=fullscreen_stretched config=fullscreen_stretched\r\n"},
        {"mode longer than 63 characters is cut", "[Display]\r\nMode=fullscreen_4_3" + std::string(60, 'x') + "\r\n", 0,
         0, "config=fullscreen_4_3" + std::string(49, 'x') + "\r\n"},
    };
    const auto dir = tempFolder();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ini = dir / ("case" + std::to_string(n++) + ".ini");
        // The no file case skips the write and leaves a path that does not exist. The number in
        // the name keeps cases from reading each other's file.
        if (!c.bytes.empty()) writeBytes(ini, c.bytes);
        CapturedLog log;
        // Clears the global state so that a mode or width from the case before cannot pass for one
        // just read.
        display_state() = DisplayState{};
        display_load_config(ini.c_str(), log.file);
        EXPECT_EQ(display_state().selected_mode, c.mode);
        EXPECT_EQ(display_state().window_width, c.width);
        const std::string text = log.text();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(log.count("display mode="), 1);
    }
    std::filesystem::remove_all(dir);
}

// A top-level window standing in for the game's, with the usual overlapped style. Wine's
// X11 driver waits up to two seconds for a visible window to be withdrawn when it is
// destroyed (there is no window manager on the test display), so the visible one is made
// once and kept; further windows stay hidden.
struct GameWindow {
    HWND hwnd = nullptr;
    explicit GameWindow(DWORD visible = 0) {
        // A window class can be registered once per process under a given name, so later windows
        // reuse it.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"R3DisplayTestWindow";
            RegisterClassW(&wc);
            registered = true;
        }
        hwnd = CreateWindowExW(0, L"R3DisplayTestWindow", L"RASENKO 3", WS_OVERLAPPEDWINDOW | visible, 50, 60, 700,
                               500, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~GameWindow() { DestroyWindow(hwnd); }
    // The destructor destroys the window, so a copy would destroy the same handle a second time.
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;
    static GameWindow& shown() {
        // Allocated and never deleted, so the destructor does not run for this window, not even at
        // process exit.
        static GameWindow* w = new GameWindow(WS_VISIBLE);
        return *w;
    }
    // Undoes what the previous test did to the shared window. SWP_FRAMECHANGED is needed after the
    // style change, because Windows keeps using cached frame data until it is told to recalculate
    // it.
    void reset() {
        SetWindowLongW(hwnd, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetWindowLongW(hwnd, GWL_EXSTYLE, 0);
        SetWindowPos(hwnd, nullptr, 50, 60, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    DWORD style() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
    DWORD exstyle() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)); }
    RECT rect() const {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
    SIZE client() const {
        RECT r{};
        GetClientRect(hwnd, &r);
        return {r.right - r.left, r.bottom - r.top};
    }
};

MONITORINFO monitorOf(HWND hwnd) {
    MONITORINFO mi{};
    // GetMonitorInfoW fails unless the size is filled in first. The nearest-monitor flag gives an
    // answer even for a window that lies off every screen.
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    return mi;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Runs each test with a fresh log and fresh display state on the one visible window. A test
// chooses its mode in display_state() first and then attaches the window, since attaching is what
// applies the mode.
class DisplayWindow : public testing::Test {
protected:
    void SetUp() override {
        display_state() = DisplayState{};
        display_state().display_log = log.file;
        ASSERT_NE(game.hwnd, nullptr);
        game.reset();
    }
    // Runs before the log member is destroyed, so the global state does not keep a pointer to a
    // closed log.
    void TearDown() override { display_state() = DisplayState{}; }
    void expectFullScreen() {
        const MONITORINFO mi = monitorOf(game.hwnd);
        EXPECT_EQ(game.style() & display_frame_bits, WS_POPUP);
        EXPECT_TRUE(game.style() & WS_VISIBLE);
        EXPECT_EQ(game.exstyle(), 0u);
        // Full screen means the whole monitor, including the part a task bar takes from the work
        // area.
        EXPECT_TRUE(sameRect(game.rect(), mi.rcMonitor)) << show(game.rect()) << " vs " << show(mi.rcMonitor);
    }
    // Windowed: caption frame without sizing border, a 4:3 client of `w` (or the largest
    // that fits), the window centred in the work area.
    void expectWindowed(LONG w) {
        const MONITORINFO mi = monitorOf(game.hwnd);
        EXPECT_EQ(game.style() & display_frame_bits, static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
        // Windows adds the window-edge extended style to captioned windows itself.
        EXPECT_EQ(game.exstyle() & ~static_cast<DWORD>(WS_EX_WINDOWEDGE), 0u);
        // The state must hold the extended style the window really ended up with, including the
        // bit Windows adds; otherwise an untouched window would look changed at the next check.
        EXPECT_EQ(game.exstyle(), display_state().desired_exstyle);
        const SIZE c = game.client();
        const RECT r = game.rect();
        const RECT& work = mi.rcWork;
        EXPECT_TRUE(c.cy == 3 * c.cx / 4 || c.cx == 4 * c.cy / 3) << c.cx << "x" << c.cy;
        // With room left in both directions the client has the wanted width; otherwise the work
        // area limited it and it must be smaller. The extra pixel in height allows for 4:3
        // truncation, which can leave a height-limited window one row short of the work area.
        if (r.bottom - r.top + 1 < work.bottom - work.top && r.right - r.left < work.right - work.left) {
            EXPECT_EQ(c.cx, w);  // room to spare: exactly the wanted width
        } else {
            EXPECT_LT(c.cx, w);
        }
        EXPECT_LE(r.right - r.left, work.right - work.left);
        EXPECT_LE(r.bottom - r.top, work.bottom - work.top);
        // An odd remainder cannot be split evenly: 51 spare rows become 25 above and 26 below.
        EXPECT_LE(std::abs((r.left - work.left) - (work.right - r.right)), 1) << show(r);
        EXPECT_LE(std::abs((r.top - work.top) - (work.bottom - r.bottom)), 1) << show(r);
        EXPECT_EQ(display_state().desired_width, c.cx);
        EXPECT_EQ(display_state().desired_height, c.cy);
    }
    CapturedLog log;
    GameWindow& game = GameWindow::shown();
};

TEST_F(DisplayWindow, EachModeGetsItsWindow) {
    display_state().selected_mode = display_mode_fullscreen_4_3;
    display_attach(game.hwnd);
    expectFullScreen();
    EXPECT_EQ(log.count("display window="), 1);
    DisplayLayout l;
    ASSERT_TRUE(display_get_window_layout(game.hwnd, &l));
    const MONITORINFO mi = monitorOf(game.hwnd);
    const LONG mw = mi.rcMonitor.right - mi.rcMonitor.left, mh = mi.rcMonitor.bottom - mi.rcMonitor.top;
    DisplayLayout expected;
    // Calculated from the monitor found at run time, so the test does not depend on one screen
    // size.
    ASSERT_TRUE(display_calculate(1, mw, mh, &expected));
    EXPECT_EQ(l.width, expected.width);
    EXPECT_EQ(l.x, expected.x);
    RECT client{}, picture{};
    ASSERT_TRUE(display_get_rects(game.hwnd, &client, &picture));
    EXPECT_EQ(client.right, mw);
    EXPECT_EQ(picture.left, expected.x);
    EXPECT_EQ(picture.bottom, expected.y + expected.height);

    // Clearing the state also forgets the attached window, so the next attach applies the new mode
    // from the start. It clears the log pointer too, which is why that is set again.
    display_state() = DisplayState{};
    display_state().display_log = log.file;
    display_state().selected_mode = display_mode_fullscreen_stretched;
    display_attach(game.hwnd);
    expectFullScreen();
    ASSERT_TRUE(display_get_rects(game.hwnd, &client, &picture));
    EXPECT_TRUE(sameRect(client, picture));

    for (LONG width : {0L, 800L, 1280L}) {
        SCOPED_TRACE(width);
        display_state() = DisplayState{};
        display_state().display_log = log.file;
        display_state().window_width = width;
        display_attach(game.hwnd);
        // Width 0 means that no width was configured; 1024 is then the wanted width.
        expectWindowed(width ? width : 1024);
    }
}

TEST_F(DisplayWindow, MappingFollowsTheWindow) {
    display_state().selected_mode = display_mode_windowed;
    display_attach(game.hwnd);
    const SIZE c = game.client();
    std::int32_t x = 0, y = 0;
    EXPECT_TRUE(display_map_window_client(game.hwnd, 0, 0, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The last client pixel must land on the last logical one: for a client 1024 wide, 1023 * 640
    // / 1024 is 639 after truncation. One pixel further gives 640, which is outside.
    EXPECT_TRUE(display_map_window_client(game.hwnd, c.cx - 1, c.cy - 1, &x, &y));
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    EXPECT_FALSE(display_map_window_client(game.hwnd, c.cx, 5, &x, &y));
    EXPECT_EQ(x, 640);
    EXPECT_FALSE(display_map_window_client(nullptr, 5, 5, &x, &y));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

// Each change from outside is repaired, but the log lines stop at 16 per attachment, so a renderer
// that keeps resetting the window cannot flood the log. The 20 rounds go past that limit.
TEST_F(DisplayWindow, RestyledWindowIsRepairedAndLoggedSixteenTimes) {
    display_state().selected_mode = display_mode_fullscreen_4_3;
    display_attach(game.hwnd);
    const RECT full = game.rect();
    EXPECT_FALSE(display_ensure_window(game.hwnd)) << "an intact layout needs no repair";
    for (int i = 0; i < 20; ++i) {
        // What a renderer resetting its display does to the window.
        SetWindowLongW(game.hwnd, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetWindowPos(game.hwnd, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        ASSERT_TRUE(display_ensure_window(game.hwnd)) << i;
        EXPECT_TRUE(sameRect(game.rect(), full)) << show(game.rect());
        EXPECT_EQ(game.style() & display_frame_bits, WS_POPUP);
    }
    EXPECT_EQ(log.count("display repaired native reset "), 16);
    const std::string text = log.text();
    EXPECT_NE(text.find("display repaired native reset client="), std::string::npos) << text;
    char found[96];
    // The logged style is the one found before the repair. It contains WS_CLIPSIBLINGS although
    // the loop does not set it, because Windows adds that bit to top-level windows itself.
    std::snprintf(found, sizeof found, "expected=%ldx%ld style=%08lx mode=1\r\n", full.right - full.left,
                  full.bottom - full.top, static_cast<unsigned long>(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS));
    EXPECT_NE(text.find(found), std::string::npos) << text;
    // Full screen: a moved window is put back too.
    SetWindowPos(game.hwnd, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(display_ensure_window(game.hwnd));
    EXPECT_TRUE(sameRect(game.rect(), full));
    // A new attachment starts counting again.
    display_state().attached_window = nullptr;
    display_attach(game.hwnd);
    SetWindowLongW(game.hwnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    EXPECT_TRUE(display_ensure_window(game.hwnd));
    EXPECT_EQ(game.exstyle(), 0u);
    EXPECT_EQ(log.count("display repaired native reset "), 17);
}

TEST_F(DisplayWindow, WindowedAcceptsMovesButNotResizes) {
    // No mode is chosen here, as the default state is windowed.
    display_attach(game.hwnd);
    const SIZE c = game.client();
    SetWindowPos(game.hwnd, nullptr, 5, 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Returns false because nothing is repaired, but takes the new position over as the desired
    // one. The resize below is therefore undone at 5, 7 and not at the centred place.
    EXPECT_FALSE(display_ensure_window(game.hwnd));
    EXPECT_EQ(display_state().desired_rect.left, 5);
    EXPECT_EQ(display_state().desired_rect.top, 7);
    SetWindowPos(game.hwnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The end of a move or resize by the user triggers the same check as display_ensure_window.
    display_window_message(game.hwnd, WM_EXITSIZEMOVE);
    EXPECT_EQ(game.client().cx, c.cx);
    EXPECT_EQ(game.client().cy, c.cy);
    EXPECT_EQ(game.rect().left, 5) << "put back where the user had moved it";
    EXPECT_EQ(log.count("display repaired native reset "), 1);
    // Not for other windows, not while minimised.
    GameWindow other;
    EXPECT_FALSE(display_ensure_window(other.hwnd));
    ShowWindow(game.hwnd, SW_MINIMIZE);
    EXPECT_FALSE(display_ensure_window(game.hwnd));
    EXPECT_FALSE(display_toggle(game.hwnd));
    // The window is shared, so it must not stay minimised for the tests that follow.
    ShowWindow(game.hwnd, SW_RESTORE);
}

// From stretched the toggle goes to windowed, and from there to 4:3 full screen. A call for a
// window that is not attached returns false and leaves the selected mode alone.
TEST_F(DisplayWindow, ToggleCyclesStretchedWindowedFourThree) {
    display_state().selected_mode = display_mode_fullscreen_stretched;
    display_attach(game.hwnd);
    expectFullScreen();
    ASSERT_TRUE(display_toggle(game.hwnd));
    EXPECT_EQ(display_state().selected_mode, display_mode_windowed);
    expectWindowed(1024);
    ASSERT_TRUE(display_toggle(game.hwnd));
    EXPECT_EQ(display_state().selected_mode, display_mode_fullscreen_4_3);
    expectFullScreen();
    GameWindow other;
    EXPECT_FALSE(display_toggle(other.hwnd));
    EXPECT_EQ(display_state().selected_mode, display_mode_fullscreen_4_3);
}

TEST_F(DisplayWindow, DeferredFullScreenFollowsLater) {
    display_state().selected_mode = display_mode_fullscreen_4_3;
    EXPECT_FALSE(display_apply_pending(game.hwnd)) << "nothing attached yet";
    // Moves the chosen full-screen mode to pending_mode and selects windowed, so the attach below
    // gives a framed window first. Pending 0 stands for nothing pending, which is unambiguous
    // because windowed, also 0, is never deferred.
    ASSERT_TRUE(display_defer_fullscreen());
    EXPECT_EQ(display_state().selected_mode, display_mode_windowed);
    EXPECT_EQ(display_state().pending_mode, display_mode_fullscreen_4_3);
    display_attach(game.hwnd);
    expectWindowed(1024);
    ASSERT_TRUE(display_apply_pending(game.hwnd));
    expectFullScreen();
    EXPECT_EQ(display_state().pending_mode, 0u);
    EXPECT_FALSE(display_apply_pending(game.hwnd)) << "applied once";
    // Passes when a second deferral is refused, and also when it is accepted and windowed is
    // selected; only an accepted one that leaves full screen selected fails.
    EXPECT_FALSE(display_defer_fullscreen() && display_state().selected_mode != display_mode_windowed);

    display_state() = DisplayState{};
    EXPECT_FALSE(display_defer_fullscreen()) << "windowed has nothing to defer";
    // A toggle before the first frame drops the pending switch.
    display_state().selected_mode = display_mode_fullscreen_stretched;
    ASSERT_TRUE(display_defer_fullscreen());
    display_attach(game.hwnd);
    // The user's choice wins: were the pending mode kept, display_apply_pending would later
    // replace it with the stretched mode.
    ASSERT_TRUE(display_toggle(game.hwnd));
    EXPECT_EQ(display_state().pending_mode, 0u);
    EXPECT_FALSE(display_apply_pending(game.hwnd));
}

TEST_F(DisplayWindow, DisplayChangeReappliesAndReattachKeepsLayout) {
    display_state().selected_mode = display_mode_fullscreen_4_3;
    display_attach(game.hwnd);
    SetWindowPos(game.hwnd, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    // A display change applies the layout afresh instead of repairing it, hence a second "display
    // window=" line and not a repair line.
    display_window_message(game.hwnd, WM_DISPLAYCHANGE);
    expectFullScreen();
    EXPECT_EQ(log.count("display window="), 2);
    // The next screen set-up on the same window only checks the layout.
    display_attach(game.hwnd);
    EXPECT_EQ(log.count("display window="), 2);
    expectFullScreen();
}

}  // namespace
