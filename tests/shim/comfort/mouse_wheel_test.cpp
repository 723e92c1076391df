// The mouse-wheel module over memory laid out at the game's addresses: the world's GOG
// program for the image (its checked code regions), fake globals and UI objects beside it,
// and fake game functions that record what the module posts. The window is a real one of
// this test, in front, 640 x 480 (client point = logical point).
#include "shim/comfort/mouse_wheel.h"

#include "shim/comfort/save_list_rules.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Sends wheel messages to mouse_wheel_handle and checks its result, 1 for taken and 0 for left to
// the game, together with the messages it posts. The module reads memory through fake_read, which
// serves the fake blocks and the program image, and calls the game through kFake, which answers
// from the globals below and records posts. SetUp rebuilds the blocks and objects and installs
// both hooks before mouse_wheel_init, because init checks the image's code regions. The last test
// needs none of this and checks the save-list signatures on the program's bytes directly.
std::vector<std::uint8_t> image;                        // the program file, at 0x400000
std::map<std::uint32_t, std::vector<std::uint8_t>> blocks;  // fake memory by base address

// Blocks are searched before the image, so a fake table hides the program's bytes at the same
// address. A read must fit wholly inside one block or the image; otherwise it returns false and
// leaves out untouched. Testing address >= base first matters because the unsigned subtraction
// would wrap.
bool fake_read(std::uint32_t address, void* out, std::size_t size) {
    for (const auto& [base, bytes] : blocks)
        if (address >= base && address - base + size <= bytes.size()) {
            std::memcpy(out, bytes.data() + (address - base), size);
            return true;
        }
    if (address >= 0x400000 && address - 0x400000 + size <= image.size()) {
        std::memcpy(out, image.data() + (address - 0x400000), size);
        return true;
    }
    return false;
}

// Binary mode keeps newline translation from altering code bytes. A file that cannot be opened
// gives an empty vector, which the size checks in the tests catch.
std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Writes go to the fake blocks, not to the image, and an address outside them fails the test
// instead of being lost. Tests that need a changed program byte edit image themselves.
void put(std::uint32_t address, std::uint32_t value) {
    for (auto& [base, bytes] : blocks)
        if (address >= base && address - base + 4 <= bytes.size()) {
            std::memcpy(bytes.data() + (address - base), &value, 4);
            return;
        }
    ADD_FAILURE() << "no fake memory at " << std::hex << address;
}

struct Post {
    std::uint32_t id, message, wparam, lparam;
};
std::vector<Post> posts;
// When false, the fake refuses lock slot 0; other slots are still granted.
bool ui_lock_free = true;
std::uint32_t root_object = 0, hit_object = 0;
std::map<std::uint32_t, std::uint32_t> by_id;

// The lambdas are matched to the members of WheelGameCalls by position, so their order must follow
// that type. The id lookup gives 0 for an unknown id, and asks count first so that operator[] does
// not add an entry.
const WheelGameCalls kFake = {
    [](int slot, std::uint32_t) { return slot != 0 || ui_lock_free; },
    [](int) {},
    [] { return root_object; },
    [](std::uint32_t, std::uint32_t id) { return by_id.count(id) ? by_id[id] : 0u; },
    [](std::uint32_t, std::int32_t, std::int32_t) { return hit_object; },
    [](std::uint32_t, std::uint32_t id, std::uint32_t m, std::uint32_t w, std::uint32_t l) {
        posts.push_back({id, m, w, l});
        return true;
    },
};

constexpr std::uint32_t kScreen = 0x20000000, kObjects = 0x21000000;
// The objects are spaced at least 0x1000 apart, which leaves room for the highest field offset
// used in one, and all lie inside the 0x10000-byte block at kObjects.
constexpr std::uint32_t kRoot = kObjects, kList = kObjects + 0x1000, kListBar = kObjects + 0x2000,
                        kHBar = kObjects + 0x3000, kCombo = kObjects + 0x4000, kDrop = kObjects + 0x5000,
                        kDialog = kObjects + 0x8000, kNumber = kObjects + 0x6000;

// Writes the fields common to all objects and registers the id for lookup. Rectangles are not
// relative to the parent: the list spans x 20 to 220 and its bar 204 to 220.
void object(std::uint32_t at, std::uint32_t table, std::uint32_t id, std::uint32_t parent, int l, int t, int r, int b) {
    put(at, table);
    put(at + 32, id);
    put(at + 64, 1u << 28);
    put(at + 80, parent);
    put(at + 84, static_cast<std::uint32_t>(l)), put(at + 88, static_cast<std::uint32_t>(t));
    put(at + 92, static_cast<std::uint32_t>(r)), put(at + 96, static_cast<std::uint32_t>(b));
    by_id[id] = at;
}
// The axis sits in the upper half of its word: 0 is a vertical bar, answered with WM_VSCROLL, and
// 1 a horizontal one, answered with WM_HSCROLL.
void bar(std::uint32_t at, unsigned axis, int min, int max, int pos) {
    put(at + 0x104, axis << 16);
    put(at + 0x138, static_cast<std::uint32_t>(min)), put(at + 0x13C, static_cast<std::uint32_t>(max));
    put(at + 0x194, static_cast<std::uint32_t>(pos));
}

// The wheel setting belongs to the whole system, not to this process, so the value found before
// the suite is kept here and put back after each test.
UINT saved_lines = 3;

class MouseWheel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        image = readFile(r3test::binaryDir() / "world" / "installations" / "gog" / "rasenko3.exe");
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &saved_lines, 0);
    }
    void SetUp() override {
        // With the image based at 0x400000 this reaches past 0x850000, beyond the highest image
        // address the tests rely on, the table at 0x835F2C.
        ASSERT_GT(image.size(), 0x450000u) << "the program must reach the checked regions";
        blocks.clear();
        by_id.clear();
        posts.clear();
        ui_lock_free = true;
        blocks[0x1C6BF00] = std::vector<std::uint8_t>(0x100);
        blocks[0x8EABC0] = std::vector<std::uint8_t>(0x20);
        blocks[kScreen] = std::vector<std::uint8_t>(0x4200);
        blocks[kObjects] = std::vector<std::uint8_t>(0x10000);
        // Class tables with their markers at +92 (the program file holds them already for
        // the drop-down list's table 0x835F2C; the others are the stand-in's).
        blocks[0x80E000] = std::vector<std::uint8_t>(0x700);
        // The marker at +92 tells the module what kind of control an object is. The root's table
        // at 0x80E500 gets none, which is why the root counts as no control.
        put(0x80E000 + 92, 0x7A7A16);  // list box
        put(0x80E100 + 92, 0x7AC39E);  // scroll bar
        put(0x80E400 + 92, 0x798978);  // combo box
        put(0x80E300 + 92, 0x7AE81C);  // number field
        put(0x1C6BF4C, kScreen);
        put(0x8EABCC, 1);
        object(kRoot, 0x80E500, 1, 0, 0, 0, 640, 480);
        object(kList, 0x80E000, 0x101, kRoot, 20, 40, 220, 360);
        object(kListBar, 0x80E100, 0x102, kList, 204, 40, 220, 360);
        // The list finds its bar through this address, while the bar names the list as its parent.
        put(kList + 0x560, kListBar);
        bar(kListBar, 0, 0, 20, 4);
        object(kHBar, 0x80E100, 0x110, kRoot, 240, 380, 600, 396);
        bar(kHBar, 1, 0, 50, 0);
        object(kCombo, 0x80E400, 0x150, kRoot, 20, 380, 220, 400);
        object(kDrop, 0x835F2C, 0x151, kCombo, 20, 220, 220, 380);
        put(kCombo + 0xDC, kDrop);
        put(kDrop + 0xB4, kCombo);
        put(kDrop + 0xF0, 1);
        put(kDrop + 0x10C, 16), put(kDrop + 0x110, 16), put(kDrop + 0x118, 16), put(kDrop + 0x128, 160);
        root_object = kRoot;
        // The reader and the calls must be in place before init, which reads the program's code
        // regions to decide what to switch on.
        game_memory_set_reader(fake_read);
        mouse_wheel_set_game_calls(&kFake);
        mouse_wheel_init(nullptr);

        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"R3WheelTest";
        // Runs again for each test in the process. A repeated registration fails without harm,
        // since the class from the first one still exists.
        RegisterClassW(&wc);
        // A popup without border or caption has a client area of the full 640 x 480, the size of
        // the root object, so no scaling enters the coordinates.
        window = CreateWindowExW(0, wc.lpszClassName, L"wheel", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        SetForegroundWindow(window);
        pump();
    }
    // The module is shut down while the fake calls and the reader are still installed, then those
    // are removed and the window goes last.
    void TearDown() override {
        mouse_wheel_shutdown();
        mouse_wheel_set_game_calls(nullptr);
        game_memory_set_reader(nullptr);
        DestroyWindow(window);
        SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, saved_lines, nullptr, 0);
    }
    // PeekMessageW returns at once when the queue is empty, so this drains the thread's messages
    // without blocking.
    static void pump() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    // Takes a client point, because the tests think in logical coordinates, and converts it since
    // wheel messages carry screen coordinates. The delta goes through a signed 16-bit value into
    // the high word: -120 becomes 0xFF88.
    int wheel(int x, int y, int delta, WORD keys = 0, bool tilt = false) {
        POINT p{x, y};
        ClientToScreen(window, &p);
        return mouse_wheel_handle(window, tilt ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                                  MAKEWPARAM(keys, static_cast<WORD>(static_cast<std::int16_t>(delta))),
                                  MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    }
    // An ASSERT in a helper returns from the helper alone, so a failure here is reported but the
    // calling test runs on.
    static void lines(UINT n) { ASSERT_TRUE(SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, n, nullptr, 0)); }
    HWND window = nullptr;
};

TEST_F(MouseWheel, TheWorldsProgramPassesTheBuildCheckAndItsTwinDoesNot) {
    ASSERT_EQ(GetForegroundWindow(), window);
    WheelSwitches s = mouse_wheel_switches();
    EXPECT_TRUE(s.enabled && s.numeric && s.content);
    image[0x791234 - 0x400000] ^= 1;
    mouse_wheel_init(nullptr);
    // The second XOR restores the byte, as the image is shared by the whole suite. The switches
    // stay off all the same, because the check is made in init and not at each use.
    image[0x791234 - 0x400000] ^= 1;
    s = mouse_wheel_switches();
    EXPECT_FALSE(s.enabled || s.numeric || s.content);
    hit_object = kList;
    EXPECT_EQ(wheel(100, 200, -120), 0) << "off: the game gets the message";
    EXPECT_TRUE(posts.empty());
    // A changed number-field region switches only that kind off.
    image[0x4F3900 - 0x400000] ^= 1;
    // The first region is intact again here, so this init turns the module back on and leaves out
    // just the number fields.
    mouse_wheel_init(nullptr);
    image[0x4F3900 - 0x400000] ^= 1;
    s = mouse_wheel_switches();
    EXPECT_TRUE(s.enabled && s.content);
    EXPECT_FALSE(s.numeric);
}

TEST_F(MouseWheel, AListScrollsAtOnceByTheLinesOfTheSystemSetting) {
    hit_object = kList;
    for (UINT n : {1u, 3u, 5u}) {
        lines(n);
        posts.clear();
        ASSERT_EQ(wheel(100, 200, -120), 1) << n;
        // Settings of 1, 3 and 5 lines give 1, 3 and 3 posts.
        ASSERT_EQ(posts.size(), n < 3 ? n : 3u) << "at most three lines a notch";
        EXPECT_EQ(posts[0].id, 0x101u) << "posted to the bar's parent, the list";
        EXPECT_EQ(posts[0].message, static_cast<std::uint32_t>(WM_VSCROLL));
        // SetUp puts the bar at position 4, so the value is 4 in the high word and SB_LINEDOWN, 1,
        // in the low word.
        EXPECT_EQ(posts[0].wparam, 4u << 16 | 1u) << "position, line down";
        EXPECT_EQ(posts[0].lparam, 0x102u);
    }
    // Shift + wheel and the tilt wheel scroll only horizontal targets: the game's message.
    posts.clear();
    EXPECT_EQ(wheel(100, 200, -120, MK_SHIFT), 0);
    EXPECT_EQ(wheel(100, 200, -120, 0, true), 0);
    EXPECT_EQ(wheel(100, 200, -120, MK_LBUTTON), 0) << "a button held";
    EXPECT_EQ(wheel(100, 200, -120, MK_CONTROL), 0);
    EXPECT_TRUE(posts.empty());
}

TEST_F(MouseWheel, NothingScrollsWhenTheSettingIsZeroOrTheGameHoldsItsLock) {
    hit_object = kList;
    lines(0);
    EXPECT_EQ(wheel(100, 200, -120), 0);
    lines(3);
    ui_lock_free = false;
    EXPECT_EQ(wheel(100, 200, -120), 0);
    // Freed again so that the next refusal comes from the input flag alone.
    ui_lock_free = true;
    put(0x8EABCC, 0);
    EXPECT_EQ(wheel(100, 200, -120), 0) << "the UI is not taking input";
    EXPECT_TRUE(posts.empty());
}

TEST_F(MouseWheel, ControlsThatFailTheirChecksAreLeftToTheGame) {
    // A number field whose scroll bar's parent is not the field's parent.
    blocks[0x81A400] = std::vector<std::uint8_t>(0x100);
    // This table lies in the block added just above, so its marker at +92 reads as zero, not as
    // the program's bytes.
    object(kDialog, 0x81A49C, 0x130, kRoot, 240, 100, 600, 200);
    object(kNumber, 0x80E300, 0x131, kDialog, 260, 120, 360, 140);
    put(kNumber + 0x24, 0x8E4);
    // The bar is embedded in the dialog's own memory at 0x78C and has the dialog as parent, like
    // the field. That makes the first wheel call pass.
    object(kDialog + 0x78C, 0x80E100, 0x132, kDialog, 260, 120, 360, 140);
    bar(kDialog + 0x78C, 0, 0, 99, 49);
    hit_object = kNumber;
    EXPECT_EQ(wheel(300, 130, 120), 1) << "the field's hidden bar";
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].id, 0x130u);
    EXPECT_EQ(posts[0].lparam, 0x132u);
    // The restart drops what the first notch may have left in the module, so the next call is
    // judged on the changed parent.
    mouse_wheel_shutdown();
    mouse_wheel_init(nullptr);
    posts.clear();
    put(kDialog + 0x78C + 80, kRoot);
    EXPECT_EQ(wheel(300, 130, 120), 0);
    // A list whose scroll bar is being destroyed; an object that is no control at all.
    hit_object = kList;
    // Sets bits 27 and 28: the bar keeps the bit object() gave it and gains the one for
    // destruction.
    put(kListBar + 64, 3u << 27);
    EXPECT_EQ(wheel(100, 200, -120), 0);
    hit_object = kRoot;
    EXPECT_EQ(wheel(100, 200, -120), 0);
    EXPECT_TRUE(posts.empty());
}

TEST_F(MouseWheel, AnOpenDropDownListIsScrolledByClicksOnItsArrows) {
    // The screen's capture field holds the id of the open list. This test sets no hit_object.
    put(kScreen + 0x4140, 0x151);
    struct Case {
        UINT lines;
        int delta;
        std::size_t clicks;
        std::uint32_t y;
    } cases[] = {{WHEEL_PAGESCROLL, -120, 9, 152}, {5, -120, 3, 152}, {2, 120, 2, 8}, {3, -1200, 24, 152}};
    // Five lines are cut to three clicks a notch. Ten notches at three lines would make 30 clicks,
    // but 24 are posted, so one message has a limit of its own.
    for (const Case& c : cases) {
        lines(c.lines);
        posts.clear();
        ASSERT_EQ(wheel(100, 300, c.delta), 1) << c.lines;
        ASSERT_EQ(posts.size(), c.clicks) << c.lines;
        EXPECT_EQ(posts[0].id, 0x151u);
        EXPECT_EQ(posts[0].message, static_cast<std::uint32_t>(WM_LBUTTONUP));
        // The point is relative to the list, which is 200 wide and 160 high: (192, 152) is 8 in
        // from its lower right corner and (192, 8) is 8 in from the upper right.
        EXPECT_EQ(posts[0].lparam, c.y << 16 | 192u);
    }
    lines(3);
    posts.clear();
    EXPECT_EQ(wheel(100, 300, -120, MK_SHIFT), 0) << "Shift over a drop-down list";
    EXPECT_EQ(wheel(100, 100, -120), 0) << "outside the list";
    put(kDrop + 0xB4, kRoot);
    EXPECT_EQ(wheel(100, 300, -120), 0) << "its owner is no combo box";
    EXPECT_TRUE(posts.empty());
}

TEST_F(MouseWheel, APlainScrollBarStepsOneAtATimeAndAButtonPressStopsIt) {
    hit_object = kHBar;
    // A delta of 360 is three notches, and a positive tilt means right.
    ASSERT_EQ(wheel(400, 388, 360, 0, true), 1);
    ASSERT_EQ(posts.size(), 1u) << "one step, the others wait for the bar to move";
    EXPECT_EQ(posts[0].message, static_cast<std::uint32_t>(WM_HSCROLL));
    EXPECT_EQ(posts[0].wparam, 1u) << "line right at position 0";
    EXPECT_TRUE(mouse_wheel_pending());
    // Button messages go through the same handler; this one discards the steps still waiting.
    mouse_wheel_handle(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_FALSE(mouse_wheel_pending());
    // A vertical bar ignores the tilt wheel.
    posts.clear();
    hit_object = kListBar;
    EXPECT_EQ(wheel(210, 100, 120, 0, true), 0);
    EXPECT_TRUE(posts.empty());
}

TEST(SaveListRules, TheWorldsProgramCarriesBothSitesAndAnyChangeIsRefused) {
    const auto exe = readFile(r3test::binaryDir() / "world" / "installations" / "gog" / "rasenko3.exe");
    ASSERT_GT(exe.size(), 0x450000u) << "the program must reach the checked regions";
    EXPECT_EQ(save_list_time_address(0), 0x500CE4u);
    EXPECT_EQ(save_list_time_address(1), 0x53C25Eu);
    // Sites other than 0 and 1 have no address and give 0.
    EXPECT_EQ(save_list_time_address(2), 0u);
    EXPECT_EQ(save_list_time_address(-1), 0u);
    for (int site = 0; site < 2; ++site) {
        // Copies the 76 bytes at the site, turning its address into a file offset by taking off
        // the base: 0x500CE4 becomes 0x100CE4.
        std::vector<std::uint8_t> region(exe.begin() + (save_list_time_address(site) - 0x400000),
                                         exe.begin() + (save_list_time_address(site) - 0x400000 + 76));
        EXPECT_EQ(save_list_time_signature(site, region.data(), region.size()), 1) << site;
        EXPECT_EQ(save_list_time_signature(1 - site, region.data(), region.size()), 0) << "the other site's CRC";
        // One byte short is refused even though the bytes present are right.
        EXPECT_EQ(save_list_time_signature(site, region.data(), 75), 0);
        // Covers the first and last byte of the region and two neighbours inside it, each on a
        // fresh copy with a single bit flipped.
        for (std::size_t at : {std::size_t(0), std::size_t(18), std::size_t(19), std::size_t(75)}) {
            auto changed = region;
            changed[at] ^= 0x04;
            EXPECT_EQ(save_list_time_signature(site, changed.data(), changed.size()), 0) << site << " byte " << at;
        }
    }
}

}  // namespace
