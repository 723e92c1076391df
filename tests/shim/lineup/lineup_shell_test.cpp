// The line-up overlay in a running window under Wine: a real window with the shim's window
// procedure in front of a fake game procedure, the game's objects laid out in fake game
// memory at its addresses, and the present step's seam (lineup_compose) fed a frame that
// shows the game's green pitch. F10 on and off, F10 on another screen, clicks and the
// pointer hand-off onto the game's cards, the drag picture, a compatible popup, the
// redraw after the game's screen changed, the deferred update, and no composition for an
// unchanged frame.
#include "shim/lineup/lineup_shell.h"

#include "shim/core/display.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/window_subclass.h"
#include "shim/diag/crc32.h"
#include "shim/diag/game_memory.h"
#include "shim/lineup/lineup_draw.h"
#include "tests/shim/lineup/lineup_fake_game.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lineup_fake;

// ---- the window -------------------------------------------------------------------------------

struct Seen {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
std::vector<Seen> seen;
LRESULT CALLBACK game_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if ((m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= 0x20D)) seen.push_back({m, wp, lp});
    return DefWindowProcW(w, m, wp, lp);
}
bool reached(UINT m, WPARAM wp) {
    for (const Seen& s : seen)
        if (s.message == m && s.wparam == wp) return true;
    return false;
}
std::int32_t lx(LPARAM lp) { return static_cast<short>(LOWORD(lp)); }
std::int32_t ly(LPARAM lp) { return static_cast<short>(HIWORD(lp)); }

HWND window = nullptr;
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

constexpr LPARAM first_down = 1, release = 1 | (LPARAM(1) << 30) | (LPARAM(1) << 31);

fs::path folder;

void write_game_files() {
    folder = fs::temp_directory_path() / "r3-lineup-shell";
    fs::create_directories(folder / "Palette");
    for (unsigned n = 0; n < lu_palette_count; ++n) {
        std::vector<unsigned char> f(lu_palette_file_size, 0);
        std::memcpy(f.data(), "RIFF", 4);
        f[4] = 272 & 0xFF, f[5] = 272 >> 8;
        std::memcpy(f.data() + 8, "PAL data", 8);
        f[16] = 4, f[17] = 1, f[21] = 3, f[22] = 64;
        f[48] = static_cast<unsigned char>(n * 20), f[49] = 0x10, f[50] = static_cast<unsigned char>(200 - n * 10);
        char name[32];
        std::snprintf(name, sizeof name, "pal%02u_viper.pal", n);
        std::ofstream(folder / "Palette" / name, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), 280);
    }
}

class LineupShell : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = game_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"R3LineupShellTestGame";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"game", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(subclass_install(window, hd_wndproc));
        write_game_files();
        pump();
    }
    static void TearDownTestSuite() {
        DestroyWindow(window);
        game_window = nullptr;
        std::error_code e;
        fs::remove_all(folder, e);
    }
    void SetUp() override {
        lay_out_game();
        game_memory_set_reader(fake_read);
        lineup_use_build(&build, keyboard_verified, folder.wstring().c_str());
        game_window = window;
        display_state().attached_window = window;
        display_state().selected_mode = display_mode_windowed;
        frame_valid = true;
        holding_frame = in_screen_init = awaiting_scene = false;
        frame.assign(lu_width * lu_height, 0x206020);
        seen.clear();
    }
    void TearDown() override {
        if (lineup_is_on()) lineup_toggle();
        lineup_timer_stop();
        lineup_use_build(nullptr, nullptr, nullptr);
        game_memory_set_reader(nullptr);
        frame_valid = false;
    }
    static void send(UINT m, WPARAM wp, LPARAM lp) { SendMessageW(window, m, wp, lp); }
    static void f10() {
        send(WM_KEYDOWN, VK_F10, first_down);
        send(WM_KEYUP, VK_F10, release);
    }
    // The HD point (x, y) as a client position of the 1024 x 768 window.
    static LPARAM at(int x, int y) { return MAKELPARAM(x, y); }
    std::vector<std::uint32_t> frame;
};

// The pointer moved to a point of the screen, and a message taken there (the drag picture
// follows the position of the last message the thread took).
void move_to(int x, int y) {
    ASSERT_TRUE(SetCursorPos(x, y));
    PostMessageW(window, WM_NULL, 0, 0);
    pump();
}

std::uint32_t pixel(const std::uint32_t* p, int x, int y) { return p[y * lu_width + x] & 0xFFFFFF; }

// The brightest pixel of a rectangle: texts drawn by GDI leave near-white pixels on the dark cards.
int brightest(const std::uint32_t* p, int x0, int y0, int w, int h) {
    int best = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint32_t c = pixel(p, x, y);
            const int low = std::min({static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)});
            best = std::max(best, low);
        }
    return best;
}

TEST_F(LineupShell, F10OnTheLineupScreenShowsTheOverlayAndF10AgainTheGamesPicture) {
    EXPECT_EQ(lineup_compose(frame.data()), frame.data()) << "off: the game's picture";
    f10();
    EXPECT_FALSE(reached(WM_KEYDOWN, VK_F10)) << "the overlay took F10";
    EXPECT_FALSE(reached(WM_KEYUP, VK_F10));
    ASSERT_TRUE(lineup_is_on());
    const std::uint32_t* shown = lineup_compose(frame.data());
    ASSERT_NE(shown, frame.data());
    EXPECT_EQ(lineup_state().window, lineup);
    EXPECT_TRUE(lineup_has_window());
    // The pitch: the outer line's row at HD y 37 (generated row 37), grass further down.
    EXPECT_EQ(pixel(shown, 200, 37), ((lu_pitch_grass(37) & 0xFEFEFE) + 0x92D4C2) / 2);
    EXPECT_EQ(pixel(shown, 100, 41 * 2 + 37), lu_pitch_grass(41 + 37) & 0xFFFFFF);
    EXPECT_EQ(pixel(shown, 900, 700), 0x206020u) << "beyond the pitch the game's frame";
    for (unsigned i = 0; i <= 10; ++i) {
        const int x = hd(places[i][0]), y = hd(places[i][1]);
        EXPECT_GT(brightest(shown, x + 2, y, 150, 19), 0xC0) << "starter " << i << ": his name in white";
        const std::uint32_t figure = pixel(shown, x + 79, y - 8);
        EXPECT_NE(figure, pixel(frame.data(), x + 79, y - 8)) << "starter " << i << ": a figure above his card";
    }
    // Club colours: palette 2 (red 40, green 0x10, blue 180), except for the keeper.
    const int x3 = hd(places[3][0]) + 79, y3 = hd(places[3][1]) - 3;
    EXPECT_EQ(pixel(shown, x3, y3) & 0xFFFFFF, 0x2810B4u) << "the shirt at the figure's bottom";
    for (unsigned i = 11; i < lu_slot_count; ++i)
        EXPECT_GT(brightest(shown, hd(530), hd(26 * static_cast<int>(i) - 233), 150, 38), 0xC0) << "bench " << i;

    seen.clear();
    f10();
    EXPECT_FALSE(reached(WM_KEYDOWN, VK_F10));
    EXPECT_FALSE(lineup_is_on());
    EXPECT_EQ(lineup_compose(frame.data()), frame.data()) << "off again: the game's picture";
}

TEST_F(LineupShell, F10ElsewhereReachesTheGame) {
    const struct {
        const char* what;
        void (*change)();
    } cases[] = {
        {"another screen in front", [] { set_front(other_screen); }},
        {"a starter outside the pitch", [] { put<std::int32_t>(card(4) + 84, 417); }},
        {"a build region differs", [] { memory[0x48E47B][5] ^= 1; }},
        {"a control holds the mouse", [] { put<u32>(screen + lu_capture_offset, 2512); }},
    };
    for (const auto& c : cases) {
        SetUp();
        c.change();
        f10();
        EXPECT_TRUE(reached(WM_KEYDOWN, VK_F10)) << c.what;
        EXPECT_TRUE(reached(WM_KEYUP, VK_F10)) << c.what;
        EXPECT_FALSE(lineup_is_on()) << c.what;
        EXPECT_EQ(lineup_compose(frame.data()), frame.data()) << c.what;
    }
}

TEST_F(LineupShell, NothingComposedForAnUnchangedFrameAndAfreshWhenTheGameChanged) {
    f10();
    const std::uint32_t* first = lineup_compose(frame.data());
    const unsigned composed = lineup_state().composed;
    std::vector<std::uint32_t> before(first, first + lu_width * lu_height);
    EXPECT_EQ(lineup_compose(frame.data()), first);
    EXPECT_EQ(lineup_state().composed, composed) << "the same frame and line-up: the shown picture as it is";

    // The game puts another player on card 5 and draws the card anew in its frame.
    set_name(5, "Getauscht");
    frame[hd(places[5][1] + 5) * lu_width + hd(places[5][0] + 5)] = 0x101010;
    const std::uint32_t* second = lineup_compose(frame.data());
    EXPECT_EQ(lineup_state().composed, composed + 1);
    const int x = hd(places[5][0]), y = hd(places[5][1]);
    bool changed = false;
    for (int yy = y; yy < y + 19 && !changed; ++yy)
        for (int xx = x; xx < x + 158 && !changed; ++xx) changed = pixel(second, xx, yy) != (before[yy * lu_width + xx] & 0xFFFFFF);
    EXPECT_TRUE(changed) << "the card shows the new name";

    // The game's own picture changed beyond the pitch (a panel it drew).
    frame[700 * lu_width + 900] = 0x112233;
    const std::uint32_t* third = lineup_compose(frame.data());
    EXPECT_EQ(lineup_state().composed, composed + 2);
    EXPECT_EQ(pixel(third, 900, 700), 0x112233u);

    // The game leaves the line-up screen: its own picture again, and no composed picture.
    set_front(other_screen);
    EXPECT_EQ(lineup_compose(frame.data()), frame.data());
    EXPECT_FALSE(lineup_has_window());
    // Without the game's pitch in the frame, neither.
    set_front(lineup);
    std::vector<std::uint32_t> grey(lu_width * lu_height, 0x606060);
    EXPECT_EQ(lineup_compose(grey.data()), grey.data());
}

TEST_F(LineupShell, ClicksAndMovesOverAFigureReachTheGameOnThatPlayersCard) {
    f10();
    lineup_compose(frame.data());
    // The centre of starter 6's HD card, and a point on his figure above it.
    const int cx = hd(places[6][0]) + 79, cy = hd(places[6][1]) + 19;
    for (const auto& [what, x, y] : {std::tuple{"card", cx, cy}, std::tuple{"figure", cx + 3, hd(places[6][1]) - 12}}) {
        seen.clear();
        send(WM_MOUSEMOVE, 0, at(x, y));
        send(WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
        send(WM_LBUTTONUP, 0, at(x, y));
        ASSERT_EQ(seen.size(), 3u) << what;
        for (const Seen& s : seen) {
            EXPECT_EQ(lx(s.lparam), places[6][0] + 49) << what;
            EXPECT_EQ(ly(s.lparam), places[6][1] + 12) << what;
        }
    }
    EXPECT_TRUE(lineup_state().timer) << "the release starts the deferred update";
    // Beyond 824 x 424 HD pixels (the bench) positions are the game's own.
    seen.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(900, 300));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(lx(seen[0].lparam), 900 * 5 / 8);
    // Off, the overlay moves nothing.
    f10();
    seen.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(cx + 3, hd(places[6][1]) - 12));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(ly(seen[0].lparam), (hd(places[6][1]) - 12) * 5 / 8);
}

TEST_F(LineupShell, DeferredUpdateComposesAfreshOnceTheGameIsDone) {
    f10();
    lineup_compose(frame.data());
    const unsigned composed = lineup_state().composed;
    // The game changed a card but its frame does not show it yet: the shown picture stays ...
    set_name(5, "Getauscht");
    lineup_compose(frame.data());
    EXPECT_EQ(lineup_state().composed, composed);
    // ... until the update after the release reads the cards again.
    send(WM_LBUTTONUP, 0, at(900, 600));
    ASSERT_TRUE(lineup_state().timer);
    for (int k = 0; k < 200 && lineup_state().timer; ++k) {
        Sleep(5);
        pump();
    }
    EXPECT_FALSE(lineup_state().timer) << "two quiet ticks stop it";
    lineup_compose(frame.data());
    EXPECT_EQ(lineup_state().composed, composed + 1) << "the repaint after the update composes afresh";
    lineup_compose(frame.data());
    EXPECT_EQ(lineup_state().composed, composed + 1) << "and once only";

    // Off, a release starts nothing.
    f10();
    send(WM_LBUTTONUP, 0, at(900, 600));
    EXPECT_FALSE(lineup_state().timer);
}

TEST_F(LineupShell, DragPictureFollowsTheCursorOverTheShownLineup) {
    f10();
    const std::uint32_t* shown = lineup_compose(frame.data());
    std::vector<std::uint32_t> kept(shown, shown + lu_width * lu_height);
    // The game drags starter 2's card: the card is the front object and holds the mouse.
    set_front(card(2));
    put<u32>(screen + lu_capture_offset, 2512);
    move_to(600, 500);
    const std::uint32_t* drag = lineup_compose(frame.data());
    ASSERT_NE(drag, shown);
    ASSERT_NE(drag, frame.data());
    EXPECT_EQ(lineup_state().source, 2);
    EXPECT_NE(lineup_transfer_window(), 0) << "the game works on the composed line-up";
    const int sx = hd(places[2][0]), sy = hd(places[2][1]);
    EXPECT_EQ(pixel(drag, sx - 1, sy + 10), 0x68DFDAu) << "the starting place outlined";
    // The card under the cursor (client 600, 500: logical 375, 312), centred on it.
    const int left = hd(375) - 79, top = hd(312) - 19;
    for (int y = 0; y < 38; y += 7)
        for (int x = 0; x < 158; x += 9)
            ASSERT_EQ(pixel(drag, left + x, top + y), kept[(sy + y) * lu_width + sx + x] & 0xFFFFFF);
    EXPECT_FALSE(lineup_state().duplicate);
    EXPECT_EQ(lineup_compose(frame.data()), drag);
    EXPECT_TRUE(lineup_state().duplicate) << "the cursor did not move";
    // Moved: the old place has the shown picture back.
    move_to(1010, 760);
    lineup_compose(frame.data());
    EXPECT_FALSE(lineup_state().duplicate);
    for (int y = 0; y < 38; y += 7)
        for (int x = 0; x < 158; x += 9)
            ASSERT_EQ(pixel(drag, left + x, top + y), kept[(top + y) * lu_width + left + x] & 0xFFFFFF)
                << "the old place is the shown picture again";
    EXPECT_EQ(pixel(drag, 1023, 767), kept[(sy + 37) * lu_width + sx + 157] & 0xFFFFFF) << "kept inside the picture";
    // Dropped: the game's capture ends and the line-up is composed again.
    set_front(lineup);
    put<u32>(screen + lu_capture_offset, 0);
    EXPECT_EQ(lineup_compose(frame.data()), lineup_shown());
    EXPECT_EQ(lineup_state().source, -1);
}

TEST_F(LineupShell, CompatiblePopupShowsInItsHdPlaceOverTheLineup) {
    f10();
    const std::uint32_t* shown = lineup_compose(frame.data());
    std::vector<std::uint32_t> kept(shown, shown + lu_width * lu_height);
    const unsigned composed = lineup_state().composed;
    put<u32>(popup, popup_class);
    put<std::int32_t>(popup + 84, 60);
    put<std::int32_t>(popup + 88, 30);
    put<std::int32_t>(popup + 92, 580);
    put<std::int32_t>(popup + 96, 450);
    set_front(popup);
    for (int y = hd(30); y < hd(450); ++y)
        for (int x = hd(60); x < hd(580); ++x) frame[y * lu_width + x] = 0x3050A0;
    const std::uint32_t* p = lineup_compose(frame.data());
    EXPECT_EQ(pixel(p, hd(60), hd(30)), 0x3050A0u);
    EXPECT_EQ(pixel(p, hd(580) - 1, hd(450) - 1), 0x3050A0u);
    EXPECT_EQ(pixel(p, hd(60) - 1, hd(30) + 5), kept[(hd(30) + 5) * lu_width + hd(60) - 1] & 0xFFFFFF)
        << "around it the HD line-up";
    EXPECT_EQ(lineup_state().composed, composed);
    // A popup of another size is not one the overlay knows: the line-up is taken afresh,
    // which fails with the popup in front, so the game's picture shows.
    put<std::int32_t>(popup + 96, 451);
    EXPECT_EQ(lineup_compose(frame.data()), frame.data());
}

}  // namespace
