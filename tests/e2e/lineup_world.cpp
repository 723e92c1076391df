// The world's team line-up screen as the shim's line-up overlay meets it: the world's
// program with its logic's line-up screen (testworld/standin/lineup_screen.h) started
// through our shim, its memory read from outside through ReadProcessMemory with the
// overlay's own core (build checks, line-up root, slot snapshot) and its HD picture through
// the overlay's pitch test; then a scripted player drags a starter onto the bench, opens a
// popup, goes to another screen and switches the screen's layout, and the game's objects
// follow as the overlay expects.
#include "shim/core/display_layout.h"
#include "shim/assets/texture_pixels.h"
#include "shim/lineup/lineup_core.h"
#include "testworld/standin/lineup_layout.h"
#include "tests/e2e/screen_shot.h"
#include "tests/e2e/world_game.h"

#include "builddata/build_data.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using r3scene::Report;
using namespace standin_lineup;

const char* const kPlan = "screen\nlineup scene\nlineup play\nexit 0\n";
const char* const kIni = "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n";

HANDLE game_process = nullptr;
bool read_game(std::uint32_t address, void* out, std::size_t size) {
    SIZE_T got = 0;
    return ReadProcessMemory(game_process, reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)), out, size,
                             &got) && got == size;
}

std::string value(const Report& r, const std::string& key) {
    auto it = r.find(key);
    return it == r.end() ? "<none>" : it->second;
}

std::uint32_t hex(std::string_view s) { return static_cast<std::uint32_t>(std::strtoul(std::string(s).c_str(), nullptr, 16)); }
std::uint32_t dec(std::string_view s) { return static_cast<std::uint32_t>(std::strtoul(std::string(s).c_str(), nullptr, 10)); }

// The regions of a check from the build data: lineup_build's "region CHECK address length
// crc" rows, or game_checks' "CHECK address length crc" rows (hex lengths).
std::vector<LuRegion> regions(const char* table, const char* check) {
    std::vector<LuRegion> out;
    const build_data::Table* t = build_data::table(table);
    if (!t) return out;
    for (const build_data::Row& row : t->rows) {
        if (std::string_view(table) == "lineup_build" && row.key() == "region" && row.field(1) == check)
            out.push_back({hex(row.field(2)), dec(row.field(3)), hex(row.field(4))});
        if (std::string_view(table) == "game_checks" && row.key() == check)
            out.push_back({hex(row.field(1)), hex(row.field(2)), hex(row.field(3))});
    }
    return out;
}

bool checks_pass(const std::vector<LuRegion>& list) {
    LuChecks checks;
    return lu_supported(checks, true, read_game, list.data(), list.size());
}

// The player's pointer on the game window (a logical point of the game's picture).
struct Player {
    HWND window;
    POINT screenPoint(int lx, int ly) const { return r3scene::gameScreenPoint(window, display_mode_windowed, lx, ly); }
    void point(int lx, int ly) const { r3scene::sendPointerTo(screenPoint(lx, ly)); }
    static void button(DWORD flags) { r3scene::sendButton(flags); }
    void click(int lx, int ly) const {
        point(lx, ly);
        button(MOUSEEVENTF_LEFTDOWN);
        button(MOUSEEVENTF_LEFTUP);
    }
    static void tap(WORD vk) { r3scene::sendTap(vk); }
};

std::u16string expected_name(const Card& c, bool starter) {
    std::string s = c.name;
    if (starter) s = s.substr(0, s.find(','));
    else s += std::string("  ") + kPositionLabels[c.position];
    std::u16string out;
    for (unsigned char ch : s) out += static_cast<char16_t>(ch);  // the names' letters are Latin-1 ones
    return out;
}

// The slots as the overlay's core reads them over the game's memory.
void expect_slots(const LuSlot* slots, const unsigned* players) {
    for (unsigned i = 0; i < kSlots; ++i) {
        const Card& place = kCards[i];
        const Card& p = kCards[players[i]];
        const bool starter = i < kStarters;
        SCOPED_TRACE("slot " + std::to_string(i));
        ASSERT_TRUE(slots[i].used);
        EXPECT_EQ(slots[i].x, hd(place.left));
        EXPECT_EQ(slots[i].y, hd(place.top));
        EXPECT_EQ(slots[i].text_card, !starter);
        EXPECT_EQ(slots[i].player, p.player);
        EXPECT_EQ(slots[i].value, p.value);
        EXPECT_EQ(std::u16string(slots[i].name), expected_name(p, starter));
        if (!starter) continue;
        EXPECT_EQ(slots[i].position, place.position);
        EXPECT_EQ(slots[i].number, p.number);
        EXPECT_EQ(slots[i].nation, p.nation);
        const bool faceless = (p.face_a & 4) || (p.face_b & 0x40) || (p.face_b & 7) == 7;
        if (faceless) EXPECT_EQ(slots[i].portrait_id, 0u);
        else EXPECT_TRUE(slots[i].portrait_id >= 4000 && slots[i].portrait_id < 4100) << slots[i].portrait_id;
    }
}

// The client area's HD picture (as the screen shows it) as the overlay's pitch test sees a
// frame.
std::vector<std::uint32_t> hd_frame(HWND window) { return r3scene::hdFrame(window); }

}  // namespace

TEST(LineupWorld, TheWorldsLineupScreenQualifiesForTheOverlayAndFollowsThePlayer) {
    r3scene::RunningGame game("e2e-lineup-world", "game", "", kIni, kPlan);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.waitFor([](const Report& r) { return r.count("lineup_frames") || r.count("failed"); }))
        << value(game.report(), "failed");
    ASSERT_EQ(value(game.report(), "failed"), "<none>");
    const HWND window = game.window();
    ASSERT_NE(window, nullptr);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    game_process = OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, pid);
    ASSERT_NE(game_process, nullptr);
    SetForegroundWindow(window);
    Sleep(500);

    // The build checks over the live program: the keyboard module's regions and the
    // overlay's own and its colour checks, from the build data.
    std::vector<LuRegion> keyboard = regions("game_checks", "core");
    for (const LuRegion& r : regions("game_checks", "keyboard")) keyboard.push_back(r);
    const std::vector<LuRegion> own = regions("lineup_build", "lineup"), colours = regions("lineup_build", "colours");
    ASSERT_EQ(own.size(), 6u);
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_TRUE(checks_pass(keyboard));
    EXPECT_NE(game.detailLog().find("keyboard navigation enabled=1"), std::string::npos)
        << "the shim's keyboard module verified the build";
    EXPECT_TRUE(checks_pass(own));
    EXPECT_TRUE(checks_pass(colours));

    // The screen qualifies: the line-up root, 18 slots as the game laid them out, the pitch.
    LuSlot slots[lu_slot_count];
    unsigned players[kSlots];
    for (unsigned i = 0; i < kSlots; ++i) players[i] = i;
    const std::uint32_t root = lu_snapshot(read_game, true, slots, nullptr);
    ASSERT_NE(root, 0u);
    expect_slots(slots, players);
    {
        // The HD picture of the game's own line-up screen, also kept for looking at.
        const std::vector<std::uint32_t> frame = hd_frame(window);
        EXPECT_TRUE(lu_pitch_visible(frame.data()));
        r3e2e::Shot shot;
        shot.width = 1024, shot.height = 768, shot.pixels = frame;
        r3e2e::saveShot(shot, r3e2e::shotsFolder(r3test::binaryDir().wstring()), "lineup-world-game");
    }
    // The club record: its id is carried by more than half of the starters.
    const std::uint32_t club = lu_word(read_game, root + kClubPointer);
    unsigned char record[kClubRecordSize] = {};
    ASSERT_TRUE(read_game(club, record, sizeof record));
    EXPECT_EQ(record[224], kClubShirtByte);
    EXPECT_EQ(record[227], kClubSecondByte);
    const unsigned id = record[255] << 8 | record[256];
    unsigned carrying = 0;
    for (unsigned i = 0; i < kStarters; ++i) {
        std::uint16_t c = 0;
        read_game(kPlayerTable + slots[i].player * kPlayerSize + kPlayerClub, &c, 2);
        carrying += c == id;
    }
    EXPECT_EQ(carrying, 10u);

    // The game sees the pointer where the player put it.
    const Player player{window};
    player.point(300, 200);
    PostMessageW(window, kSceneMessage, 5, 0);
    EXPECT_TRUE(game.waitForKey("lineup_pointer", "300,200", 5000)) << value(game.report(), "lineup_pointer");

    // A drag of a striker (slot 9) onto the second substitute (slot 12). While the button
    // is held the dragged card is the root's front object over the line-up screen, which
    // holds the capture; then the two players have changed places.
    const auto centre = [](unsigned slot) { return POINT{kCards[slot].left + 49, kCards[slot].top + 12}; };
    POINT from = centre(9), to = centre(12);
    player.point(from.x, from.y);
    Player::button(MOUSEEVENTF_LEFTDOWN);
    for (int k = 1; k <= 8; ++k) player.point(from.x + (to.x - from.x) * k / 8, from.y + (to.y - from.y) * k / 8);
    ASSERT_TRUE(game.waitForKey("lineup_drag", "9", 5000));
    const std::uint32_t ui_root = lu_word(read_game, lu_root_pointer);
    const std::uint32_t dragged = lu_front(read_game, ui_root);
    EXPECT_EQ(lu_word(read_game, dragged), lu_card_class);
    EXPECT_EQ(lu_word(read_game, dragged + 80), root);
    EXPECT_EQ(lu_front(read_game, lu_word(read_game, ui_root + 4)), root);
    EXPECT_EQ(lu_word(read_game, lu_word(read_game, lu_screen_pointer) + lu_capture_offset), lu_word(read_game, root + 32));
    EXPECT_EQ(lu_root(read_game, true), 0u) << "no line-up root while the capture is held";
    Player::button(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(game.waitForKey("lineup_swap", "9,12", 5000)) << value(game.report(), "lineup_drop");
    std::swap(players[9], players[12]);
    ASSERT_TRUE(game.waitFor([&](const Report&) { return lu_snapshot(read_game, true, slots, nullptr) == root; }, 5000));
    expect_slots(slots, players);

    // The player's details popup: a compatible object in front, over the line-up screen.
    PostMessageW(window, kSceneMessage, 4, 3);
    ASSERT_TRUE(game.waitForKey("lineup_popup", "player 3", 5000));
    const std::uint32_t popup = lu_front(read_game, ui_root);
    EXPECT_EQ(lu_word(read_game, popup), 0x827154u);
    std::int32_t r[4] = {};
    ASSERT_TRUE(read_game(popup + 84, r, sizeof r));
    EXPECT_EQ(std::vector<std::int32_t>(r, r + 4), (std::vector<std::int32_t>{60, 30, 580, 450}));
    EXPECT_EQ(lu_front(read_game, lu_word(read_game, ui_root + 4)), root);
    player.click(300, 200);
    ASSERT_TRUE(game.waitForKey("lineup_popup", "closed", 5000));

    // Another screen: no line-up root there, and F10 reaches the game; back again.
    player.click((kButtonLeft + kButtonRight) / 2, (kButtonTop + kButtonBottom) / 2);
    ASSERT_TRUE(game.waitForKey("lineup_screen", "other", 5000));
    EXPECT_EQ(lu_root(read_game, true), 0u);
    Player::tap(VK_F10);
    EXPECT_TRUE(game.waitFor([](const Report& rep) {
        const std::string v = value(rep, "lineup_f10_to_game");
        return v.size() > 13 && v.substr(v.size() - 13) == " screen=other";
    }, 5000)) << value(game.report(), "lineup_f10_to_game");
    player.click((kButtonLeft + kButtonRight) / 2, (kButtonTop + kButtonBottom) / 2);
    ASSERT_TRUE(game.waitForKey("lineup_screen", "lineup", 5000));
    EXPECT_EQ(lu_snapshot(read_game, true, slots, nullptr), root);

    // The goalkeeper's card below the starters' area: the snapshot fails as a whole. A
    // substitute out of its column: only that slot stays empty.
    PostMessageW(window, kSceneMessage, 6, 0);
    ASSERT_TRUE(game.waitForKey("lineup_layout", "keeper moved", 5000));
    EXPECT_EQ(lu_snapshot(read_game, true, slots, nullptr), 0u);
    PostMessageW(window, kSceneMessage, 6, 0);
    ASSERT_TRUE(game.waitForKey("lineup_layout", "keeper back", 5000));
    PostMessageW(window, kSceneMessage, 7, 0);
    ASSERT_TRUE(game.waitForKey("lineup_layout", "substitute moved", 5000));
    ASSERT_EQ(lu_snapshot(read_game, true, slots, nullptr), root);
    for (unsigned i = 0; i < kSlots; ++i) EXPECT_EQ(slots[i].used, i != kSubstituteOut.slot) << "slot " << i;

    CloseHandle(game_process);
    game_process = nullptr;
    EXPECT_EQ(game.finish(), 0u);
}
