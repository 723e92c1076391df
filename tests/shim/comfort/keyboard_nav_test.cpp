// Enter and Escape on dialogs laid out in memory by the game's object layout.
#include "shim/comfort/keyboard_nav.h"

#include "nav_fake_game.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using navtest::FakeGame;

// Presses Enter and Escape through keyboard_nav_press on dialogs built as raw object memory in a
// FakeGame, then checks the returned reason and the messages the fake recorded. Dialog registers
// the class tables and makes a root dialog with one panel; the tests add buttons, text fields,
// toolbars or lists and overwrite single fields to reach a given branch. Objects are handled by
// address while posts, focus and capture carry ids, so the two must not be mixed. A refused key
// shows as a reason with nothing added to the posts.
constexpr std::uint32_t dialog_table = 0x80F000, panel_table = 0x80F100, button_table = 0x80F200,
                        edit_table = 0x836314, toolbar_table = 0x8322E4, dropdown_table = 0x835F2C,
                        combo_table = 0x80F300;

// A dialog of the known class with a panel holding its buttons.
struct Dialog {
    FakeGame game;
    std::uint32_t dialog = 0, panel = 0;
    // Setting game.root to the dialog makes it the active one; a test that puts 0 there gets
    // "no-active-dialog". The third value of the dialog's class, 0x7A135A, is the one the
    // unknown-dialog check changes.
    Dialog() {
        game.class_table(dialog_table, 0x7A0001, 0x7A135A);
        game.class_table(panel_table, 0x7A0002);
        game.class_table(button_table, 0x796D01);
        game.class_table(edit_table, 0x7A0003);
        game.class_table(toolbar_table, 0x7A0004);
        game.class_table(dropdown_table, 0x799FFB);
        game.class_table(combo_table, 0x798978);
        dialog = game.object(dialog_table, 100, 0, 100, 100, 540, 380);
        panel = game.object(panel_table, 101, dialog);
        game.root = dialog;
    }
    // Returns the new object's address. A parent of 0 means the dialog's own panel, and the
    // default state 0x8 has bit 3 set, which makes the button usable.
    std::uint32_t button(std::uint32_t id, std::uint16_t a, std::uint16_t b, std::uint16_t command,
                         std::uint32_t parent = 0, std::uint16_t state = 0x8, std::uint32_t flags = 0x100) {
        const std::uint32_t at = game.object(button_table, id, parent ? parent : panel);
        // This store replaces the whole flag word, so bit 28 is added whatever flags the caller
        // passes.
        game.put32(at + 0x40, flags | (1u << 28));
        // The order of the pair matters: 1002 then 1003 is a confirm button, 1226 then 1227 a
        // cancel button, and 1003 then 1002 has no role.
        game.put16(at + 0x12E, a);
        game.put16(at + 0x130, b);
        game.put16(at + 0x132, state);
        game.put16(at + 0x24, command);
        return at;
    }
};

}  // namespace

TEST(KeyboardNav, EnterAndEscapePressTheUniqueButtons) {
    Dialog d;
    d.button(110, 1002, 1003, 0x41);          // confirm
    d.button(111, 1226, 1227, 0x42);          // cancel
    // The 0 picks the default panel and 0x0 clears the usable bit. Were this button counted, Enter
    // would find two confirms and report "no-unique-button".
    d.button(112, 1002, 1003, 0x43, 0, 0x0);  // a second confirm, not usable: not counted
    d.button(113, 1500, 1501, 0x44);          // no role

    KeyboardNavOutcome out = keyboard_nav_press(VK_RETURN);
    EXPECT_STREQ(out.reason, "button-command");
    // An ASSERT, since the checks below index posts[0] and must not run on an empty list.
    ASSERT_EQ(d.game.posts.size(), 1u);
    EXPECT_EQ(d.game.posts[0].screen, FakeGame::screen);
    EXPECT_EQ(d.game.posts[0].id, 101u) << "the command goes to the button's parent";
    EXPECT_EQ(d.game.posts[0].message, static_cast<std::uint32_t>(WM_COMMAND));
    EXPECT_EQ(d.game.posts[0].wparam, 0x41u);
    EXPECT_EQ(d.game.posts[0].lparam, 110u);
    EXPECT_EQ(out.posted, 1);
    EXPECT_EQ(out.handle, 110u);
    EXPECT_EQ(out.root, d.dialog);

    out = keyboard_nav_press(VK_ESCAPE);
    EXPECT_STREQ(out.reason, "button-command");
    // The record is not cleared between presses, so the Escape command is its second entry.
    ASSERT_EQ(d.game.posts.size(), 2u);
    EXPECT_EQ(d.game.posts[1].wparam, 0x42u);
    EXPECT_EQ(d.game.posts[1].lparam, 111u);
    EXPECT_EQ(d.game.locks_held, 0) << "every lock taken was released";
}

TEST(KeyboardNav, TwoConfirmButtonsLeaveEnterToTheGame) {
    Dialog d;
    d.button(110, 1002, 1003, 0x41);
    const std::uint32_t inner = d.game.object(panel_table, 120, d.panel);
    d.button(121, 2512, 2513, 0x45, inner);  // deeper in the tree, still a confirm
    d.button(111, 1226, 1227, 0x42, inner);

    EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "no-unique-button");
    EXPECT_TRUE(d.game.posts.empty());
    const KeyboardNavOutcome out = keyboard_nav_press(VK_ESCAPE);
    EXPECT_STREQ(out.reason, "button-command");
    ASSERT_EQ(d.game.posts.size(), 1u);
    // Id 120 is the inner panel, the cancel button's direct parent, not the outer panel 101 or the
    // dialog 100.
    EXPECT_EQ(d.game.posts[0].id, 120u);
    EXPECT_EQ(d.game.posts[0].lparam, 111u);
}

TEST(KeyboardNav, FocusDecidesBeforeTheButtons) {
    Dialog d;
    d.button(110, 1002, 1003, 0x41);
    d.button(111, 1226, 1227, 0x42);
    const std::uint32_t edit = d.game.object(edit_table, 130, d.panel);

    d.game.put32(edit + 212, 1);  // multi-line
    // The dialog stores the focused object's id here, not its address.
    d.game.put32(d.dialog + 216, 130);
    EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "multiline-edit") << "Enter types a line break";
    EXPECT_TRUE(d.game.posts.empty());
    // With the focus unchanged, the multi-line flag holds back Enter but not Escape.
    EXPECT_STREQ(keyboard_nav_press(VK_ESCAPE).reason, "button-command");

    d.game.put32(edit + 212, 0);  // a single-line field: Enter confirms
    EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "button-command");

    // The focus on an object that is not in this dialog, or on no object at all.
    FakeGame& g = d.game;
    // Parent 0 keeps object 140 out of the dialog's tree although its id exists, while id 141 is
    // never created. That difference separates "stale-focus" from "invalid-focus".
    const std::uint32_t elsewhere = g.object(panel_table, 140, 0);
    (void)elsewhere;
    g.put32(d.dialog + 216, 140);
    EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "stale-focus");
    g.put32(d.dialog + 216, 141);
    EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "invalid-focus");
    // The two posts are Escape over the multi-line field and Enter on the single-line one; the bad
    // focus values added none.
    EXPECT_EQ(g.posts.size(), 2u);
}

TEST(KeyboardNav, ToolbarContinueOnlyWithoutButtons) {
    struct Case {
        std::uint32_t message, busy;
        std::uint16_t mode;
        bool second_toolbar;
        const char* reason;
    } cases[] = {
        {0xC123, 0, 0, false, "toolbar-continue"},
        {0xBFFF, 0, 0, false, "no-unique-button"},   // no registered message
        {0x10000, 0, 0, false, "no-unique-button"},
        {0xC123, 1, 0, false, "no-unique-button"},   // the toolbar is busy
        {0xC123, 0, 18, false, "no-unique-button"},  // the toolbar's mode 18
        {0xC123, 0, 0, true, "no-unique-button"},    // two toolbars: which one?
    };
    for (const Case& c : cases) {
        Dialog d;
        const std::uint32_t toolbar = d.game.object(toolbar_table, 150, d.dialog);
        d.game.put32(toolbar + 0x118, c.busy);
        d.game.put16(toolbar + 0x1110, c.mode);
        if (c.second_toolbar) d.game.object(toolbar_table, 151, d.dialog);
        // This address holds the number of the message to post. Registered window messages lie in
        // 0xC000 to 0xFFFF, so 0xBFFF and 0x10000 are the nearest values outside and 0xC123 is
        // inside.
        d.game.put32(0xB9FEC0, c.message);
        const KeyboardNavOutcome out = keyboard_nav_press(VK_RETURN);
        EXPECT_STREQ(out.reason, c.reason) << std::hex << c.message << " busy " << c.busy << " mode " << c.mode;
        // Compared as std::string because == on two C strings would compare their pointers.
        if (std::string(c.reason) == "toolbar-continue") {
            ASSERT_EQ(d.game.posts.size(), 1u);
            EXPECT_EQ(d.game.posts[0].id, 100u) << "posted to the dialog";
            EXPECT_EQ(d.game.posts[0].message, c.message);
            EXPECT_EQ(d.game.posts[0].wparam, 0u);
            EXPECT_EQ(d.game.posts[0].lparam, 1900u);
        } else {
            EXPECT_TRUE(d.game.posts.empty());
        }
        EXPECT_STREQ(keyboard_nav_press(VK_ESCAPE).reason, "no-unique-button") << "Escape has no toolbar command";
    }
    // A dialog with a cancel button but no confirm button: Enter does not reach for the toolbar.
    Dialog d;
    // The toolbar and message match the first case above, so it is the cancel button that turns
    // Enter away from the toolbar.
    d.game.object(toolbar_table, 150, d.dialog);
    d.game.put32(0xB9FEC0, 0xC123);
    d.button(111, 1226, 1227, 0x42);
    EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "no-unique-button");
    EXPECT_TRUE(d.game.posts.empty());
}

TEST(KeyboardNav, OpenDropDownListClosesWithEitherKey) {
    Dialog d;
    d.button(110, 1002, 1003, 0x41);
    const std::uint32_t combo = d.game.object(combo_table, 160, d.panel);
    const std::uint32_t list = d.game.object(dropdown_table, 161, combo);
    // List and combo box point at each other by address and hold the same value, 7, while the
    // screen's capture field holds the list's id. The changes after the loop break parts of this
    // one at a time.
    d.game.put32(list + 0xB4, combo);
    d.game.put32(combo + 0xDC, list);
    d.game.put32(list + 0x100, 7);
    d.game.put32(combo + 0x31C, 7);
    d.game.put32(FakeGame::screen + nav_screen_captured, 161);

    for (std::uint32_t key : {VK_RETURN, VK_ESCAPE}) {
        d.game.posts.clear();
        const KeyboardNavOutcome out = keyboard_nav_press(key);
        EXPECT_STREQ(out.reason, "popup-close");
        EXPECT_EQ(out.capture, 161u);
        ASSERT_EQ(d.game.posts.size(), 1u);
        EXPECT_EQ(d.game.posts[0].id, 161u);
        EXPECT_EQ(d.game.posts[0].message, static_cast<std::uint32_t>(WM_LBUTTONDOWN));
        // All bits set puts both x and y at -1.
        EXPECT_EQ(d.game.posts[0].lparam, 0xFFFFFFFFu) << "a click outside the list";
    }
    // The list shows another value than its combo box (the player moved in it), or it is
    // scrolling: the capture is the game's.
    d.game.posts.clear();
    d.game.put32(list + 0x100, 8);
    EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "capture");
    // Put back before the next change, so that the scrolling field alone causes the next refusal.
    d.game.put32(list + 0x100, 7);
    d.game.put32(list + 0xF4, 1);
    EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "capture");
    d.game.put32(list + 0xF4, 0);
    d.game.put32(combo + 0xDC, 0);  // the combo box has another list
    EXPECT_STREQ(keyboard_nav_press(VK_ESCAPE).reason, "capture");
    EXPECT_TRUE(d.game.posts.empty());
}

TEST(KeyboardNav, BrokenStateLeavesTheKeyToTheGame) {
    {
        Dialog d;
        d.button(110, 1002, 1003, 0x41);
        const std::uint32_t stray = d.game.object(button_table, 170, d.dialog);
        // Offset 80 is the parent field. The button is already in the dialog's child list, so the
        // two records now disagree.
        d.game.put32(stray + 80, d.panel);  // listed under the dialog, claims another parent
        EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "invalid-tree");
    }
    {
        Dialog d;
        d.button(110, 1002, 1003, 0x41);
        // A walk over the children that did not notice this would never end. The key is refused
        // even though a valid confirm button is present.
        d.game.add_child(d.panel, d.panel);  // a list that leads back to its own object
        EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "invalid-tree");
        EXPECT_TRUE(d.game.posts.empty());
    }
    {
        Dialog d;
        d.button(110, 1002, 1003, 0x41);
        d.game.class_table(dialog_table, 0x7A0001, 0x7A1360);  // a window class we do not know
        EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "unknown-dialog");
        // The known class goes back in, so the next refusal comes from the lock.
        d.game.class_table(dialog_table, 0x7A0001, 0x7A135A);
        d.game.capture_lock_free = false;
        EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "capture-lock");
        d.game.capture_lock_free = true;
        // Bit 28 stays set as on a live object; bit 27 is the mark of destruction.
        d.game.put32(d.dialog + 64, (1u << 28) | (1u << 27));  // being destroyed
        EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "no-active-dialog");
        d.game.root = 0;
        EXPECT_STREQ(keyboard_nav_press(VK_RETURN).reason, "no-active-dialog");
        EXPECT_TRUE(d.game.posts.empty());
        EXPECT_EQ(d.game.locks_held, 0);
    }
}
