#pragma once
// What the world's game program and its logic R3Game.dll agree on for the dialogs and the
// club grounds map that the shim's keyboard and grounds navigation meet: the code regions
// only those modules check, the game's key polls and minimap conversion (small routines at
// the supported build's call sites, called through the game's import slots), and the class
// tables of dialogs and buttons. The generator (testworld/gen/nav_engine) writes the code
// side, the logic (testworld/standin/nav_world) the objects at run time.
#include <cstdint>

namespace standin_nav {

struct Region {
    const char* check;  // "keyboard", "grounds"
    std::uint32_t address;
    std::uint32_t length;
};
// The regions the keyboard and grounds modules check beyond the core ones of ui_engine.
inline constexpr Region kRegions[] = {
    {"keyboard", 0x835A7C, 0x100}, {"keyboard", 0x836124, 0x400}, {"keyboard", 0x433949, 0x400},
    {"keyboard", 0x682B00, 0x1500}, {"keyboard", 0x8322E4, 0x100},
    {"grounds", 0x7BA408, 0x1228}, {"grounds", 0x837554, 0x100}, {"grounds", 0x7C2FF3, 0x25F},
    {"grounds", 0x7C1A00, 0x78},   {"grounds", 0x83149C, 0xB0},
};

// The game's import slots (the logic stores the real functions there at its start).
inline constexpr std::uint32_t kSlotScreenToClient = 0x80D720;
inline constexpr std::uint32_t kSlotGetAsyncKeyState = 0x80D724;

// The map's four key polls, one per direction (left, right, up, down): `short poll(int v)`
// (cdecl). Each tests the game's own screen edge first (its conditional jump: v <= 0 for
// left and up, v >= 0 for right and down scrolls without asking the key) and otherwise
// returns GetAsyncKeyState of its arrow, called through the import slot so that the call
// returns to the supported build's polling site.
struct Poll {
    std::uint32_t branch;  // the conditional jump
    std::uint8_t opcode, offset;
    std::uint8_t key;
    std::uint32_t entry() const { return branch - 6; }
};
inline constexpr Poll kPolls[4] = {
    {0x7BA4A5, 0x7E, 0x15, 0x25}, {0x7BA4F1, 0x7D, 0x15, 0x27}, {0x7BA538, 0x7E, 0x14, 0x26}, {0x7BA583, 0x7D, 0x15, 0x28}};

// The minimap's click conversion: `BOOL convert(HWND, POINT*)` (cdecl), ScreenToClient
// through its import slot, returning to the supported build's minimap site.
inline constexpr std::uint32_t kMinimapConvert = 0x7C1A22;

// The map's mode flags (both non-zero while the map is interactive); the first lies
// beyond the program's image, in memory the logic reserves for it.
inline constexpr std::uint32_t kMapModeA = 0x1CB874C;
inline constexpr std::uint32_t kMapModeB = 0x8AF4C1;
// The game's registered window message for toolbar commands.
inline constexpr std::uint32_t kToolbarMessage = 0xB9FEC0;

// Class tables (markers at + 92, a dialog's method at + 168).
inline constexpr std::uint32_t kClassDialog = 0x80E800;
inline constexpr std::uint32_t kDialogMarker = 0x7A0050;
inline constexpr std::uint32_t kDialogMethod = 0x7A135A;
inline constexpr std::uint32_t kClassButton = 0x80E900;
inline constexpr std::uint32_t kButtonMarker = 0x796D01;
inline constexpr std::uint32_t kClassToolbar = 0x8322E4;
inline constexpr std::uint32_t kClassGroundsRoot = 0x837554;
inline constexpr std::uint32_t kClassMapView = 0x83149C;

}  // namespace standin_nav
