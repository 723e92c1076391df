#pragma once
// The club grounds map: which key scrolls which way, which of the game's key polls asks for
// which direction, the edge band inside the map view, the patch of the game's own edge
// tests and the bookkeeping of the keys the module took. Pure functions over small records;
// the module that hooks the game's calls is grounds_nav.h.
#include "shim/core/display_layout.h"

#include <cstddef>
#include <cstdint>

// Directions as bits.
enum : unsigned {
    grounds_left = 1,
    grounds_right = 2,
    grounds_up = 4,
    grounds_down = 8,
};

// The map's keys: left, right, up, down arrow (0..3), then A, D, W, S (4..7); a letter of
// index i stands for the direction of index i - 4.
int grounds_nav_index(std::uint32_t virtual_key);

// Return addresses of the game's GetAsyncKeyState calls that poll left, right, up and down.
inline constexpr std::uint32_t grounds_polling_sites[4] = {0x7BA4AF, 0x7BA4FB, 0x7BA542, 0x7BA58D};
// Return address of the game's ScreenToClient call for minimap clicks.
inline constexpr std::uint32_t grounds_minimap_site = 8133168;

// The index of an arrow key when `return_address` is the polling site of its direction,
// else -1 (a letter, another key or another caller).
int grounds_nav_call(std::uint32_t virtual_key, std::uint32_t return_address);
// True when ScreenToClient was called from the minimap's click handler.
bool grounds_minimap_call(std::uint32_t return_address);

// Direction bits of a logical point in the band within 16 pixels of the rectangle's edges:
// left / up less than 16 pixels from the left / top edge, right / down at most 16 pixels
// from the (exclusive) right / bottom edge. 0 for a point outside the rectangle.
unsigned grounds_edge_directions(std::int32_t x, std::int32_t y, const DisplayRect& rect);

// The 231 bytes of the game's edge-scroll code from 0x7BA49E and its four conditional jumps.
inline constexpr std::uint32_t grounds_edge_code = 0x7BA49E;
inline constexpr std::size_t grounds_edge_code_size = 231;
struct GroundsEdgeBranch {
    std::uint32_t address;
    std::uint8_t opcode, offset;
};
inline constexpr GroundsEdgeBranch grounds_edge_branches[4] = {
    {0x7BA4A5, 0x7E, 0x15}, {0x7BA4F1, 0x7D, 0x15}, {0x7BA538, 0x7E, 0x14}, {0x7BA583, 0x7D, 0x15}};

// On a copy of those 231 bytes: `apply` turns the four jumps into two NOPs each, and only
// when all four are the game's own; otherwise the jumps are put back where NOPs stand and
// the game's bytes elsewhere are left alone. True when the copy changed as asked; false
// leaves it unchanged.
bool grounds_edge_patch(std::uint8_t* code, std::size_t size, bool apply);

// Client point of the game window -> logical point, with the window's layout (Part of the
// display module); false when the point lies off the picture (the outputs are then the
// clamped -1 / 640 / 480 values of the mapping).
bool grounds_minimap_scale(const DisplayLayout* layout, std::int32_t x, std::int32_t y, std::int32_t* out_x,
                           std::int32_t* out_y);

// The keys of the map: bit i for key index i.
struct GroundsKeyState {
    std::uint8_t seen = 0;      // keys seen down
    std::uint8_t taken = 0;     // keys whose press the module took
    std::uint8_t active = 0;    // the keys the map's polls see
    std::uint8_t held = 0;      // active keys a poll has read physically down since they were taken
    std::uint32_t root = 0;     // the grounds root they belong to
    std::uint32_t taken_at[8] = {};  // tick count of each key's press
};

// How long a key just taken stays active while the physical state does not show it yet:
// Wine answers GetAsyncKeyState from a per-thread copy up to 50 ms old, so the first polls
// after a press can still read the key up.
inline constexpr std::uint32_t grounds_press_grace_ms = 200;

enum : int {
    grounds_key_down = 0,
    grounds_key_sysdown = 1,
    grounds_key_up = 2,
};

// One key message of key `index`; `map_root` is the active grounds root (0 when the map is
// not active). 1 when the message is swallowed.
int grounds_nav_event(GroundsKeyState* state, int index, int kind, bool repeat, std::uint32_t map_root,
                      std::uint32_t now);
// The map's context changed or was looked at: keys held for another root, or for no map,
// stop scrolling.
void grounds_nav_context(GroundsKeyState* state, std::uint32_t map_root);
// A poll at tick count `now`: the active keys keep only those still physically held
// (`physical`, bit i for key index i), except a key taken less than the grace ago that no
// poll has read down yet; the result is the direction bits of the arrows, the letters and
// the edge band. `dropped` gets the keys let go since the last poll.
unsigned grounds_nav_directions(GroundsKeyState* state, std::uint8_t physical, unsigned edge, std::uint8_t* dropped,
                                std::uint32_t now);
