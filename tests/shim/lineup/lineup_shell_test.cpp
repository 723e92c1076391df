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
using u32 = std::uint32_t;

// ---- fake game memory -----------------------------------------------------------------------

std::map<u32, std::vector<unsigned char>> memory;

bool fake_read(u32 address, void* out, std::size_t size) {
    auto it = memory.upper_bound(address);
    if (it == memory.begin()) return false;
    --it;
    const std::uint64_t offset = address - it->first;
    if (offset + size > it->second.size()) return false;
    std::memcpy(out, it->second.data() + offset, size);
    return true;
}
template <class T>
void put(u32 address, T value) {
    auto it = --memory.upper_bound(address);
    std::memcpy(it->second.data() + (address - it->first), &value, sizeof value);
}

constexpr u32 ui_root = 0x2000000, front_layer = 0x2001000, under_layer = 0x2002000, screen = 0x2100000;
constexpr u32 lineup = 0x2200000, other_screen = 0x2280000, strings = 0x2300000, popup = 0x2380000;
constexpr u32 club = 0x2400000;
constexpr u32 popup_class = 0x827154;

u32 card(unsigned i) { return lineup + lu_cards_offset + i * lu_card_size; }

// A 4-4-2 as the game lays it out.
constexpr int places[11][2] = {{211, 218}, {40, 160}, {150, 160}, {270, 160}, {380, 160}, {40, 95},
                               {150, 95},  {270, 95}, {380, 95},  {150, 30},  {270, 30}};

void set_name(unsigned i, const std::string& name) {
    const u32 text = strings + i * 128 + 8;
    put<u32>(text - 8, static_cast<u32>(name.size()));
    std::memcpy(memory[strings].data() + (text - strings), name.data(), name.size());
    put<u32>(card(i) + 184, text);
}

void set_card(unsigned i, std::int32_t left, std::int32_t top, std::uint16_t player, std::uint16_t position,
              const std::string& name) {
    const u32 c = card(i);
    put<u32>(c, lu_card_class);
    put<std::uint16_t>(c + 36, static_cast<std::uint16_t>(2510 + i));
    put<std::uint8_t>(c + 67, 0x10);
    put<u32>(c + 80, lineup);
    put<std::int32_t>(c + 84, left);
    put<std::int32_t>(c + 88, top);
    put<std::int32_t>(c + 92, left + 99);
    put<std::int32_t>(c + 96, top + 24);
    put<std::uint16_t>(c + 218, player);
    put<std::uint16_t>(c + 220, position);
    put<std::uint16_t>(c + 226, 75);
    set_name(i, name);
    const u32 r = lu_player_table + player * lu_player_size;
    put<std::uint16_t>(r, player);
    put<std::uint8_t>(r + 94, 4);  // no portrait
    put<u32>(r + 100, 0x0105);
    put<std::uint8_t>(r + 103, static_cast<std::uint8_t>(i + 1));
    put<std::uint8_t>(r + 105, 3);
}

// The front screen of the UI root (and of the layer under it).
void set_front(u32 object) {
    put<u32>(front_layer + 4, object);
}

LuBuildData build;
bool keyboard_verified() { return true; }

void lay_out_game() {
    memory.clear();
    memory[ui_root].assign(64, 0);
    memory[front_layer].assign(64, 0);
    memory[under_layer].assign(64, 0);
    memory[screen].assign(lu_capture_offset + 4, 0);
    memory[lineup].assign(0x4B84, 0);
    memory[other_screen].assign(64, 0);
    memory[strings].assign(lu_slot_count * 128, 0);
    memory[popup].assign(128, 0);
    memory[club].assign(lu_club_size, 0);
    memory[lu_player_table].assign(16000 * lu_player_size, 0);
    memory[lu_face_map].assign(8 * 56, 0);
    memory[lu_root_pointer].assign(4, 0);
    memory[lu_screen_pointer].assign(4, 0);
    put<u32>(lu_root_pointer, ui_root);
    put<u32>(ui_root + 4, under_layer);
    put<u32>(ui_root + 8, front_layer);
    put<u32>(under_layer + 8, under_layer + 32);
    put<u32>(under_layer + 36, lineup);  // the layer under the front one shows the line-up
    set_front(lineup);
    put<u32>(lineup, lu_screen_class);
    put<u32>(lineup + 32, 4711);
    put<u32>(other_screen, 0x818E3C);
    put<u32>(other_screen + 32, 12);
    put<u32>(lu_screen_pointer, screen);
    for (unsigned i = 0; i <= 10; ++i)
        set_card(i, places[i][0], places[i][1], static_cast<std::uint16_t>(100 + i),
                 static_cast<std::uint16_t>(i == 0 ? 1 : 1 + i % 10), "Spieler" + std::to_string(i));
    for (unsigned i = 11; i < lu_slot_count; ++i)
        set_card(i, 530, 26 * static_cast<std::int32_t>(i) - 233, static_cast<std::uint16_t>(200 + i), 0,
                 "Ersatz " + std::to_string(i));
    // The club: 0x0105, shirt palette 2 with pattern 2 + 1, second colour palette 4.
    put<u32>(lineup + 0x4B80, club);
    memory[club][255] = 0x01, memory[club][256] = 0x05, memory[club][224] = 0x22, memory[club][227] = 4;
    // The code regions the build checks and the club colours prove.
    build = LuBuildData{};
    for (std::size_t k = 0; k < lu_check_count; ++k) {
        const LuRegionPlace p = lu_check_places[k];
        auto& bytes = memory[p.address];
        if (bytes.size() < p.length) bytes.resize(p.length, static_cast<unsigned char>(0x40 + k));
        build.checks[k] = {p.address, p.length, crc32_zip(bytes.data(), p.length)};
    }
    build.check_count = lu_check_count;
    for (std::size_t k = 0; k < lu_colour_count; ++k) {
        const LuRegionPlace p = lu_colour_places[k];
        memory[p.address].assign(p.length, static_cast<unsigned char>(0x60 + k));
        build.colours[k] = {p.address, p.length, crc32_zip(memory[p.address].data(), p.length)};
    }
    build.colour_count = lu_colour_count;
    // The class tables themselves lie in the first two regions: the first words stay as they are.
}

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

    // The game swaps two players: their cards now carry each other's names.
    set_name(5, "Getauscht");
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
    send(WM_LBUTTONUP, 0, at(900, 600));
    ASSERT_TRUE(lineup_state().timer);
    for (int k = 0; k < 200 && lineup_state().timer; ++k) {
        Sleep(5);
        pump();
    }
    EXPECT_FALSE(lineup_state().timer) << "two quiet ticks stop it";
    lineup_compose(frame.data());
    EXPECT_EQ(lineup_state().composed, composed + 1) << "the repaint after the update composes afresh";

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
    ASSERT_TRUE(SetCursorPos(600, 500));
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
    ASSERT_TRUE(SetCursorPos(1010, 760));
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
