// The shim's window procedure on a real window under Wine, in front of a fake game
// procedure that records what reaches it: F10's claim for the line-up overlay (with an
// overlay that accepts), F11 and Alt+Enter, clicks in the black bars, the logical size on
// WM_SIZE, the texts of an ANSI game window, and the slider recognition over fake game
// memory. No renderer is attached: the present state is as a fresh process has it.
#include "shim/core/display.h"
#include "shim/core/hook_seams.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/core/window_subclass.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"
#include "shim/pipeline/motion.h"
#include "shim/pipeline/overlay_calls.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

namespace {

using u32 = std::uint32_t;

struct Seen {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
std::vector<Seen> seen;
std::string ansi_text;  // the last WM_SETTEXT text as the ANSI game procedure got it
bool ansi_char_seen = false;
WPARAM ansi_char = 0;

bool recorded(UINT m) { return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= 0x20D) || m == WM_SIZE; }

LRESULT CALLBACK game_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (recorded(m)) seen.push_back({m, wp, lp});
    return DefWindowProcW(w, m, wp, lp);
}
LRESULT CALLBACK ansi_game_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_SETTEXT && lp) ansi_text = reinterpret_cast<const char*>(lp);
    if (m == WM_CHAR) {
        ansi_char_seen = true;
        ansi_char = wp;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// The overlay the tests put in place: it accepts F10 when told to and counts its calls.
struct FakeOverlay {
    bool accept = false, on = false, window = false;
    int snapshots = 0, toggles = 0, timer_stops = 0, defers = 0, pointers = 0, switch_offs = 0;
    std::int32_t last_x = 0, last_y = 0;
} fake;
const OverlayCalls fake_calls{
    [] { return ++fake.snapshots, fake.accept ? 1 : 0; },
    [] { ++fake.toggles, fake.on = !fake.on; },
    [] { return fake.on; },
    [] { return fake.window; },
    [] { return true; },
    [] { return 0; },
    [](std::int32_t& x, std::int32_t& y) { ++fake.pointers, fake.last_x = x, fake.last_y = y; },
    [](HWND) { ++fake.defers; },
    [] { ++fake.timer_stops; },
    [] { ++fake.switch_offs, fake.on = false; },
};

HWND window = nullptr;

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

void set_modifiers(bool ctrl, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Key messages' lparam: repeat count 1, bit 29 Alt context, bit 30 the previous state,
// bit 31 the transition of a release.
constexpr LPARAM first_down = 1, repeat = first_down | (LPARAM(1) << 30), alt = LPARAM(1) << 29;
constexpr LPARAM release = first_down | (LPARAM(1) << 30) | (LPARAM(1) << 31);

bool reached(UINT m, WPARAM wp) {
    for (const Seen& s : seen)
        if (s.message == m && s.wparam == wp) return true;
    return false;
}

class GameWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = game_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"R3WndprocTestGame";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"game", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(subclass_install(window, hd_wndproc));
        pump();
    }
    static void TearDownTestSuite() {
        DestroyWindow(window);
        game_window = nullptr;
    }
    void SetUp() override {
        overlay_set_calls(&fake_calls);
        fake = FakeOverlay{};
        game_window = window;
        display_state().attached_window = window;
        display_state().selected_mode = display_mode_windowed;
        frame_valid = true;
        holding_frame = in_screen_init = awaiting_scene = false;
        render_size = 0;
        set_modifiers(false, false);
        // A display toggle restyles the window: each test starts from a plain popup.
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
        SetWindowLongW(window, GWL_EXSTYLE, 0);
        SetWindowPos(window, nullptr, 0, 0, 1024, 768, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        pump();
        seen.clear();
    }
    void TearDown() override {
        overlay_set_calls(nullptr);
        game_memory_set_reader(nullptr);
        set_modifiers(false, false);
        frame_valid = false;
    }
    static void send(UINT m, WPARAM wp, LPARAM lp) { SendMessageW(window, m, wp, lp); }
};

TEST_F(GameWindow, AcceptedF10NeverReachesTheGameNorItsRepeatsOrRelease) {
    fake.accept = true;
    // F10 arrives as a system key (it would open a menu).
    send(WM_SYSKEYDOWN, VK_F10, first_down);
    send(WM_SYSKEYDOWN, VK_F10, repeat);
    send(WM_SYSKEYDOWN, VK_F10, repeat);
    send(WM_SYSKEYUP, VK_F10, release);
    EXPECT_TRUE(seen.empty()) << seen.size() << " messages reached the game";
    EXPECT_EQ(fake.snapshots, 1) << "only the first press asks";
    EXPECT_EQ(fake.toggles, 1);
    EXPECT_EQ(fake.timer_stops, 1);
    EXPECT_TRUE(fake.on);

    // The overlay refuses the next press: it, its repeat and its release go on to the game.
    fake.accept = false;
    send(WM_KEYDOWN, VK_F10, first_down);
    send(WM_KEYDOWN, VK_F10, repeat);
    send(WM_KEYUP, VK_F10, release);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(fake.toggles, 1);
}

TEST_F(GameWindow, F10ThatIsNotTheOverlaysReachesTheGame) {
    const struct {
        const char* what;
        UINT message;
        LPARAM lparam;
        bool ctrl, shift, held, valid;
    } cases[] = {
        {"Alt+F10", WM_SYSKEYDOWN, first_down | alt, false, false, false, true},
        {"Ctrl+F10", WM_KEYDOWN, first_down, true, false, false, true},
        {"Shift+F10", WM_KEYDOWN, first_down, false, true, false, true},
        {"F10 while a frame is held", WM_SYSKEYDOWN, first_down, false, false, true, true},
        {"F10 without a valid frame", WM_SYSKEYDOWN, first_down, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeOverlay{};
        fake.accept = true;
        seen.clear();
        set_modifiers(c.ctrl, c.shift);
        holding_frame = c.held;
        frame_valid = c.valid;
        send(c.message, VK_F10, c.lparam);
        send(c.message == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP, VK_F10, release | (c.lparam & alt));
        holding_frame = false;
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_EQ(fake.toggles, 0);
    }
    // The stand-in overlay of this build takes no snapshot: a plain F10 reaches the game.
    overlay_set_calls(nullptr);
    seen.clear();
    send(WM_SYSKEYDOWN, VK_F10, first_down);
    EXPECT_TRUE(reached(WM_SYSKEYDOWN, VK_F10));
}

TEST_F(GameWindow, F11AndAltEnterNeverReachTheGame) {
    // Windowed -> 4:3 full screen -> windowed; repeats and releases do not toggle.
    send(WM_KEYDOWN, VK_F11, first_down);
    EXPECT_EQ(display_state().selected_mode, display_mode_fullscreen_4_3);
    send(WM_KEYDOWN, VK_F11, repeat);
    send(WM_KEYUP, VK_F11, release);
    EXPECT_EQ(display_state().selected_mode, display_mode_fullscreen_4_3);
    send(WM_SYSKEYDOWN, VK_RETURN, first_down | alt);
    EXPECT_EQ(display_state().selected_mode, display_mode_windowed);
    send(WM_SYSKEYUP, VK_RETURN, release | alt);
    // Refused during a hold, and still not the game's.
    holding_frame = true;
    send(WM_KEYDOWN, VK_F11, first_down);
    send(WM_KEYUP, VK_F11, release);
    holding_frame = false;
    EXPECT_EQ(display_state().selected_mode, display_mode_windowed);
    for (const Seen& s : seen) EXPECT_FALSE(s.message >= WM_KEYFIRST && s.message <= WM_KEYLAST) << s.message;
    // Enter without Alt is the game's.
    send(WM_KEYDOWN, VK_RETURN, first_down);
    EXPECT_TRUE(reached(WM_KEYDOWN, VK_RETURN));
}

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }
std::int32_t lx(LPARAM lp) { return static_cast<short>(LOWORD(lp)); }
std::int32_t ly(LPARAM lp) { return static_cast<short>(HIWORD(lp)); }

TEST_F(GameWindow, ClicksInTheBarsAreSwallowedAndReleasesThereArriveClamped) {
    // 4:3 full screen on a 1280 x 720 client: the picture is 960 x 720 at x 160. Windowed on
    // a 1100 x 768 client (something widened it): 1024 x 768 at x 38.
    const struct {
        const char* what;
        std::uint32_t mode;
        int width, height;
        int bar_x, bar_y;            // a point in a black bar
        std::int32_t bar_lx, bar_ly;  // where a release there reaches the game
        int in_x, in_y;              // a point on the picture
        std::int32_t in_lx, in_ly;
    } layouts[] = {
        {"4:3 full screen", display_mode_fullscreen_4_3, 1280, 720, 100, 300, -1, 200, 640, 360, 320, 240},
        {"windowed", display_mode_windowed, 1100, 768, 1090, 100, 640, 62, 38, 767, 0, 479},
    };
    const UINT downs[] = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK,
                          WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_XBUTTONDOWN, WM_XBUTTONDBLCLK};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        display_state().selected_mode = l.mode;
        SetWindowPos(window, nullptr, 0, 0, l.width, l.height, SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
        seen.clear();
        fake.pointers = 0;
        for (const UINT m : downs) send(m, 0, at(l.bar_x, l.bar_y));
        EXPECT_TRUE(seen.empty()) << seen.size() << " clicks in the bar reached the game";
        send(WM_LBUTTONUP, 0, at(l.bar_x, l.bar_y));
        send(WM_MOUSEMOVE, 0, at(l.bar_x, l.bar_y));
        ASSERT_EQ(seen.size(), 2u);
        for (const Seen& s : seen) {
            EXPECT_EQ(lx(s.lparam), l.bar_lx);
            EXPECT_EQ(ly(s.lparam), l.bar_ly);
        }
        EXPECT_EQ(fake.pointers, 0) << "positions off the picture are not the overlay's";
        seen.clear();
        send(WM_LBUTTONDOWN, MK_LBUTTON, at(l.in_x, l.in_y));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(lx(seen[0].lparam), l.in_lx);
        EXPECT_EQ(ly(seen[0].lparam), l.in_ly);
        EXPECT_EQ(fake.pointers, 1);
        EXPECT_EQ(fake.last_x, l.in_lx);
        EXPECT_EQ(fake.last_y, l.in_ly);
    }
}

TEST_F(GameWindow, GameSeesItsLogicalSizeUnlessMinimised) {
    render_size = (480u << 16) | 640u;
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1024, 768));
    send(WM_SIZE, SIZE_MINIMIZED, 0);
    render_size = 0;
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1024, 768));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].lparam, MAKELPARAM(640, 480));
    EXPECT_EQ(seen[1].lparam, 0);
    EXPECT_EQ(seen[2].lparam, MAKELPARAM(1024, 768)) << "without an independent render size the real one";
}

TEST_F(GameWindow, AnsiGameWindowGetsItsTextsConverted) {
    // The game's window is an ANSI window. The shim's procedure sits on it as a wide one, so
    // what reaches the game must be converted back: the title and a typed umlaut.
    WNDCLASSA wc{};
    wc.lpfnWndProc = ansi_game_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = "R3WndprocTestAnsiGame";
    RegisterClassA(&wc);
    HWND ansi = CreateWindowExA(0, wc.lpszClassName, "game", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, wc.hInstance,
                                nullptr);
    ASSERT_NE(ansi, nullptr);
    ASSERT_TRUE(subclass_install(ansi, hd_wndproc));
    const wchar_t* title = L"M\u00fcller";
    char expected[16] = {};
    WideCharToMultiByte(CP_ACP, 0, title, -1, expected, sizeof expected, nullptr, nullptr);
    SetWindowTextW(ansi, title);
    SendMessageW(ansi, WM_CHAR, 0xE4, 1);
    char read_back[16] = {};
    GetWindowTextA(ansi, read_back, sizeof read_back);
    DestroyWindow(ansi);
    EXPECT_EQ(ansi_text, expected);
    EXPECT_STREQ(read_back, expected);
    char umlaut = 0;
    const wchar_t typed = 0xE4;
    WideCharToMultiByte(CP_ACP, 0, &typed, 1, &umlaut, 1, nullptr, nullptr);
    EXPECT_TRUE(ansi_char_seen);
    EXPECT_EQ(ansi_char, static_cast<WPARAM>(static_cast<unsigned char>(umlaut)));
}

TEST_F(GameWindow, DestroyEndsTheDragAndTheOverlay) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = game_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"R3WndprocTestGame";
    HWND other = CreateWindowExW(0, wc.lpszClassName, L"game 2", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(subclass_install(other, hd_wndproc));
    game_window = other;
    fake.on = true;
    motion_width.store(159);
    motion_pending.store(1);
    motion_timer = SetTimer(nullptr, 0, 1000, motion_tick);
    DestroyWindow(other);
    EXPECT_EQ(motion_width.load(), 0u);
    EXPECT_EQ(motion_pending.load(), 0u);
    EXPECT_EQ(motion_timer, 0u);
    EXPECT_EQ(fake.timer_stops, 1);
    EXPECT_FALSE(fake.on);
    EXPECT_EQ(subclass_original(other), nullptr) << "the destroyed window's record goes";
}

// Fake game memory: 32-bit words at the game's addresses; any other read fails.
std::map<u32, u32> memory;
bool fake_read(u32 address, void* out, std::size_t size) {
    if (size % 4) return false;
    for (std::size_t i = 0; i < size / 4; ++i) {
        const auto it = memory.find(address + static_cast<u32>(4 * i));
        if (it == memory.end()) return false;
        std::memcpy(static_cast<char*>(out) + 4 * i, &it->second, 4);
    }
    return true;
}

// The objects of a slider drag: root r with its front child f, the layer at r + 4 with its
// front child g, the current screen s whose capturing control is g's.
void lay_out_slider(u32 f_class, u32 g_class) {
    const u32 r = 0x2000000, s = 0x2100000, layer = 0x2200000, f = 0x2300000, g = 0x2400000;
    memory.clear();
    // Readable words around them: the game's pointer block, the whole front objects.
    for (u32 a = 0x1C6BF34; a <= 0x1C6BF4C; a += 4) memory[a] = 0;
    for (u32 a = f; a <= f + 80; a += 4) memory[a] = 0;
    for (u32 a = g; a <= g + 32; a += 4) memory[a] = 0;
    const std::map<u32, u32> words = {
        {0x1C6BF34, r}, {0x1C6BF4C, s},
        {r + 8, r + 0x100}, {r + 0x104, f}, {r + 4, layer},
        {layer + 8, layer + 0x100}, {layer + 0x104, g},
        {f, f_class}, {g, g_class}, {f + 80, g}, {g + 32, 0x77}, {s + 0x4140, 0x77},
    };
    for (const auto& [a, v] : words) memory[a] = v;
}

TEST_F(GameWindow, SliderRecognition) {
    game_memory_set_reader(fake_read);
    const u32 r = 0x2000000, s = 0x2100000, f = 0x2300000, g = 0x2400000;
    const struct {
        const char* what;
        u32 f_class, g_class;
        u32 address;  // a word changed (0: none)
        u32 value;
        bool drop;    // the word removed: its read fails
        u32 width;
    } cases[] = {
        {"159-pixel slider", 0x832964, 0x81E734, 0, 0, false, 159},
        {"236-pixel slider", 0x83205C, 0x818E3C, 0, 0, false, 236},
        {"mixed class words", 0x832964, 0x818E3C, 0, 0, false, 0},
        {"no root", 0x832964, 0x81E734, 0x1C6BF34, 0, false, 0},
        {"no current screen", 0x832964, 0x81E734, 0x1C6BF4C, 0, false, 0},
        {"no front child", 0x832964, 0x81E734, r + 0x104, 0, false, 0},
        {"f + 80 is not g", 0x832964, 0x81E734, f + 80, f, false, 0},
        {"no control", 0x832964, 0x81E734, g + 32, 0, false, 0},
        {"another control has the capture", 0x832964, 0x81E734, s + 0x4140, 0x78, false, 0},
        {"root unreadable", 0x832964, 0x81E734, 0x1C6BF34, 0, true, 0},
        {"capture unreadable", 0x832964, 0x81E734, s + 0x4140, 0, true, 0},
        {"class word unreadable", 0x832964, 0x81E734, g, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lay_out_slider(c.f_class, c.g_class);
        if (c.drop) memory.erase(c.address);
        else if (c.address) memory[c.address] = c.value;
        EXPECT_EQ(native_motion(), c.width);
    }
    // The state of the presentation and of the overlay gate it too.
    lay_out_slider(0x832964, 0x81E734);
    ASSERT_EQ(native_motion(), 159u);
    const struct {
        const char* what;
        bool* flag;
        bool value;
    } states[] = {{"held frame", &holding_frame, true}, {"screen set-up", &in_screen_init, true},
                  {"scene wait", &awaiting_scene, true}, {"no valid frame", &frame_valid, false},
                  {"overlay window", &fake.window, true}};
    for (const auto& st : states) {
        SCOPED_TRACE(st.what);
        const bool old = *st.flag;
        *st.flag = st.value;
        EXPECT_EQ(native_motion(), 0u);
        *st.flag = old;
    }
    (void)g;
}

unsigned reads = 0;
bool counted_read(u32 address, void* out, std::size_t size) {
    ++reads;
    return fake_read(address, out, size);
}

TEST_F(GameWindow, DragWithTheLeftButtonOnlyTracksTheSlider) {
    game_memory_set_reader(counted_read);
    lay_out_slider(0x832964, 0x81E734);
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(300, 300));
    reads = 0;
    send(WM_MOUSEMOVE, MK_LBUTTON, at(300, 300));
    EXPECT_NE(motion_timer, 0u);
    EXPECT_EQ(motion_width.load(), 159u);
    // The game's objects are read at the first move of a press only; the presentation's
    // state on every move.
    const unsigned per_recognition = reads;
    EXPECT_GT(per_recognition, 0u);
    for (int x = 301; x < 310; ++x) send(WM_MOUSEMOVE, MK_LBUTTON, at(x, 300));
    EXPECT_EQ(reads, per_recognition);
    EXPECT_EQ(motion_width.load(), 159u);
    holding_frame = true;
    send(WM_MOUSEMOVE, MK_LBUTTON, at(310, 300));
    holding_frame = false;
    EXPECT_EQ(motion_width.load(), 0u) << "a held frame ends the smoothing at once";
    send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, at(301, 300));
    EXPECT_EQ(motion_width.load(), 0u) << "not exactly the left button";
    // A screen changed in between: the next drag reads afresh and finds no slider.
    memory[0x2400000] = 0x818E3C;
    send(WM_MOUSEMOVE, MK_LBUTTON, at(302, 300));
    EXPECT_GT(reads, per_recognition);
    EXPECT_EQ(motion_width.load(), 0u);
    memory[0x2400000] = 0x81E734;
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(302, 300));
    send(WM_MOUSEMOVE, MK_LBUTTON, at(303, 300));
    EXPECT_EQ(motion_width.load(), 159u) << "a new press reads again";
    for (const UINT m : {WM_LBUTTONUP, WM_KILLFOCUS, WM_CANCELMODE}) {
        send(WM_MOUSEMOVE, MK_LBUTTON, at(303, 300));
        send(m, 0, at(303, 300));
        EXPECT_EQ(motion_width.load(), 0u) << m;
    }
    // The timer stops itself once the drag is over and nothing waits.
    motion_set_button_reader([] { return false; });
    for (int i = 0; i < 50 && motion_timer; ++i) {
        Sleep(5);
        pump();
    }
    motion_set_button_reader(nullptr);
    EXPECT_EQ(motion_timer, 0u);
}

TEST_F(GameWindow, PerformanceLinesNumberClickReleasesAndKeyPresses) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"r3hd-wndproc-perf.log";
    r3_log_stream stream;
    ASSERT_TRUE(r3_log_create(stream, path.c_str()));
    log_file = &stream;
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    perf_enabled = true;
    perf_frequency = f.QuadPart;
    perf_records = 0;
    perf_active_input = 0;
    send(WM_KEYDOWN, 'A', first_down);
    send(WM_MOUSEMOVE, 0, at(10, 10));  // not an input
    send(WM_LBUTTONUP, 0, at(10, 10));
    const unsigned after_two = perf_records;
    perf_records = perf_record_limit;
    send(WM_KEYDOWN, 'B', first_down);  // past the limit: no line
    perf_enabled = false;
    log_file = nullptr;
    r3_log_close(stream);
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    EXPECT_EQ(after_two, 2u);
    EXPECT_EQ(perf_active_input, 0u) << "restored after each message";
    EXPECT_NE(t.find("perf input=1 message=256 handler_ms="), std::string::npos) << t;
    EXPECT_NE(t.find("perf input=2 message=514 handler_ms="), std::string::npos) << t;
    EXPECT_EQ(t.find("perf input=3"), std::string::npos) << t;
    perf_records = 0;
}

}  // namespace
