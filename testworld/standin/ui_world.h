#pragma once
// The game's user interface as the shim's comfort modules meet it in memory: live objects
// in the game's layout (class table, id, flags, parent, rectangle), the root and current
// screen pointers, the UI-active flag, and the game functions at their fixed addresses
// (their slots filled with this file's implementations). What is posted to a control is
// queued and handled as the game would (the list scrolls, the number changes, the
// drop-down list moves) when the game window's messages are next dispatched; every effect
// is one "key=value" line of the report.
//
// Adding a control (for another comfort module's test scene): `add_control` with its class
// table (ui_layout.h), id, parent, rectangle and size, then give it an `on_scroll` (scroll
// bars and sliders: what a scroll code posted to its parent with its id as lParam does) or
// an `on_posted` (anything else posted to its own id), and set its fields through `object`.
#include "testworld/standin/ui_layout.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace standin_ui {

using note_fn = void (*)(const std::string& key, const std::string& value);

struct Control {
    std::uint8_t* object = nullptr;
    std::uint32_t id = 0;
    std::string name;
    bool hittable = true;  // found by the child-at-point function
    std::function<void(unsigned code)> on_scroll;
    std::function<void(UINT message, WPARAM wparam, LPARAM lparam)> on_posted;
};

// Lays out the standard scene on the game window (below) and makes it the active root;
// the game functions answer from then on. False when the game image is not at 0x400000 or
// memory is lacking.
//
// The scene (logical coordinates; ids in hex):
//   root window 1 (0,0)-(640,480)
//   list box 101 (20,40)-(220,360): 40 rows of 16 pixels, 20 visible; its vertical scroll
//     bar 102 (204,40)-(220,360), 0..20; report "list_top"
//   plain horizontal scroll bar 110 (240,380)-(600,396) in the root, 0..50; "hbar_pos"
//   mode-8 slider 120 (240,60)-(399,80), horizontal, 0..10 at 5; "slider_pos"
//   number-field dialog 130 (240,100)-(600,200) (class table 0x81A49C) with the number
//     field 131 (260,120)-(360,140) of type 0x8E4 and its hidden vertical scroll bar 132
//     at dialog + 0x78C, 0..99 at 49; the number is 99 - position; "number"
//   content pane 140 (400,220)-(600,360) (class table 0x833AC4), its scroll bar 141
//     (584,220)-(600,360) at pane + 0x288, 0..30; "pane_pos"
//   combo box 150 (20,380)-(220,400) with its drop-down list 151 (20,220)-(220,380),
//     opening upwards: 30 entries, 10 visible rows of 16 pixels, arrows 16 x 16 at the
//     right end (up at the top, down at the bottom); "dropdown_top"
bool build_scene(HWND window, note_fn note);

// The combo box's drop-down list opened (it holds the mouse capture) or closed.
void open_dropdown(bool open);

// Adds a live object; null when out of memory or the id is taken. `size` is at least 0x100.
Control* add_control(std::uint32_t class_table, std::uint32_t id, Control* parent, int left, int top, int right,
                     int bottom, std::size_t size, const std::string& name, bool hittable = true);
Control* control(std::uint32_t id);
// The object the active-root function answers (the root until something else is set).
void set_active_root(Control* root);
Control* root();
std::uint8_t* screen();

// 32-bit fields of an object.
inline std::uint32_t& field(std::uint8_t* object, std::uint32_t offset) {
    return *reinterpret_cast<std::uint32_t*>(object + offset);
}

// The current state of every scene control as report lines.
void report_state();

// Formats the save list's times with the flags bytes at the two sites (GetTimeFormatA,
// English (US) so that an AM/PM marker shows when the flags allow one) and reports them:
// "savelist_flags" (both bytes), "savelist_row_N" (site 1, N = 1..3), "savelist_detail"
// (site 2).
void report_save_list();

}  // namespace standin_ui
