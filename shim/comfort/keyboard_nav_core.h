#pragma once
// Enter and Escape on the game's dialogs: the rules that decide which button a key presses
// and what happens to the key's messages. Pure functions over small records; the module
// that reads the game's objects and posts the command is keyboard_nav.h.
#include <cstdint>

// What a button does for the keyboard: 1 confirm (Enter), 2 cancel (Escape), 0 nothing.
enum : int {
    keyboard_nav_role_none = 0,
    keyboard_nav_role_confirm = 1,
    keyboard_nav_role_cancel = 2,
};

// The role of a button from its pair of picture ids. `state` is the button's 16-bit state:
// a button whose bit 3 is clear (not shown as usable) has no role.
int keyboard_nav_role(std::uint16_t picture_a, std::uint16_t picture_b, std::uint16_t state);

// A button the walk of a dialog found.
struct KeyboardNavCandidate {
    std::uint32_t object = 0;
    std::uint32_t id = 0;
    std::uint32_t parent_id = 0;
    std::uint16_t command = 0;
    int role = keyboard_nav_role_none;
};

// 1 when exactly one of the candidates has `role`; its index goes to `index`.
int keyboard_nav_choose(const KeyboardNavCandidate* candidates, unsigned count, int role, unsigned* index);

// One key's state between its press and its release.
struct KeyboardNavKeyState {
    bool held = false;
    bool accepted = false;
};

enum : int {
    keyboard_nav_pass = 0,     // the game sees the message
    keyboard_nav_swallow = 1,  // the message is taken
    keyboard_nav_act = 2,      // a first press: decide now
};

// A key message for `state`: `down` for a key-down, `repeat` when its lParam shows the key
// was already down (bit 30). A release forgets the key and is swallowed when its press was
// accepted; the repeats of a held key follow its press; a first press asks to act, unless
// the key was already down before we saw it (pressed in another window, say).
int keyboard_nav_key_event(KeyboardNavKeyState* state, bool down, bool repeat);
