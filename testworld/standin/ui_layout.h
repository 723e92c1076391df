#pragma once
// What the world's game program and its logic R3Game.dll agree on about the game's user
// interface: the fixed addresses of the supported build (1.40) that the shim's comfort
// modules read, check and call, and where the logic puts its own implementations of the
// game functions. The generator (testworld/gen/ui_engine) writes the code side into the
// image, the logic (testworld/standin/ui_world) fills the rest in at run time.
#include <cstdint>

namespace standin_ui {

// Globals of the game (zero-filled memory beyond the end of the program file).
inline constexpr std::uint32_t kRootPointer = 0x1C6BF34;    // the root object of the interface
inline constexpr std::uint32_t kScreenPointer = 0x1C6BF4C;  // the current screen object
inline constexpr std::uint32_t kUiActiveFlag = 0x8EABCC;    // non-zero while the UI takes input

// Fields of the screen object.
inline constexpr std::uint32_t kScreenCapturedControl = 0x4140;
inline constexpr std::uint32_t kScreenCaptureLock = 0x4144;
inline constexpr std::uint32_t kScreenUiLock = 0x4154;
inline constexpr std::uint32_t kScreenSize = 0x4200;

// The game functions at their fixed addresses. Each address holds `jmp [slot]` (FF 25 and
// the slot's address); R3Game.dll stores its own implementation in the slot at its start.
// The slots lie in the zero-filled globals, outside every checked code region, so filling
// them never changes a checked byte. Member functions take `this` in ECX (thiscall).
struct GameFunction {
    const char* name;
    std::uint32_t address;
    std::uint32_t slot;
};
inline constexpr std::uint32_t kSlotBase = 0x1C6A000;
inline constexpr GameFunction kGameFunctions[] = {
    {"lock_release", 0x7E0D2E, kSlotBase + 0x00},    // (lock object)
    {"lock_try", 0x7E0D34, kSlotBase + 0x04},        // (lock object, 0) -> non-zero when locked
    {"lock_construct", 0x7E0D3A, kSlotBase + 0x08},  // (lock object, synchronisation object, 0)
    {"active_root", 0x7B2824, kSlotBase + 0x0C},     // () -> the active top-level window object
    {"object_by_id", 0x7B0BA4, kSlotBase + 0x10},    // (screen, id) -> object
    {"child_at_point", 0x7B427C, kSlotBase + 0x14},  // (root, x, y, 1) -> deepest control
    {"post_to_control", 0x7B0D4E, kSlotBase + 0x18}, // (screen, id, message, wParam, lParam)
};
inline constexpr std::uint32_t kSlotEnd = kSlotBase + 0x100;  // slots others may add stay below

// Class tables: a live object's first field points at one in 0x80D000..0x84FFFF; entry 24
// (class table + 92) holds the class marker the modules compare. The generator writes the
// markers into the image.
inline constexpr std::uint32_t kMarkerOffset = 92;
struct ClassTable {
    const char* name;
    std::uint32_t table;
    std::uint32_t marker;  // 0: none written (class told by its table alone)
};
inline constexpr std::uint32_t kClassListBox = 0x80E000;
inline constexpr std::uint32_t kClassScrollBar = 0x80E100;
inline constexpr std::uint32_t kClassSlider = 0x80E200;
inline constexpr std::uint32_t kClassNumberField = 0x80E300;
inline constexpr std::uint32_t kClassComboBox = 0x80E400;
inline constexpr std::uint32_t kClassWindow = 0x80E500;  // root windows, panels, dialogs
inline constexpr std::uint32_t kClassStatic = 0x80E600;  // labels and other plain controls
inline constexpr std::uint32_t kClassDropDown = 0x835F2C;
inline constexpr std::uint32_t kClassContentPane = 0x833AC4;
inline constexpr std::uint32_t kClassNumberParent = 0x81A49C;  // a dialog holding number fields
inline constexpr ClassTable kClassTables[] = {
    {"list box", kClassListBox, 0x7A7A16},
    {"scroll bar", kClassScrollBar, 0x7AC39E},
    {"slider", kClassSlider, 0x7AB52E},
    {"number field", kClassNumberField, 0x7AE81C},
    {"combo box", kClassComboBox, 0x798978},
    {"window", kClassWindow, 0x7A0010},
    {"static", kClassStatic, 0x7A0020},
    {"drop-down list", kClassDropDown, 0x799FFB},
    {"content pane", kClassContentPane, 0x7A0030},
    {"number-field dialog", kClassNumberParent, 0x7A0040},
};

// The save list's two time-format sites: `push 0x0A` (6A 0A) at bytes 18 and 19 of each
// 76-byte region; the list formats its times with the flags byte found there.
inline constexpr std::uint32_t kSaveListSites[2] = {0x500CE4, 0x53C25E};
inline constexpr std::uint32_t kSaveListRegionLength = 76;
inline constexpr std::uint32_t kSaveListFlagsByte = 19;

}  // namespace standin_ui
