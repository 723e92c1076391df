#pragma once
// The line-up overlay's rules over the game's line-up screen: which screen qualifies, the
// 18 card controls read into slot records, the check that the frame shows the game's
// pitch, and the composition of the HD line-up picture. Platform-free: every read of the
// game's memory goes through the caller's reader (the shell passes game_read, tests a fake
// laid out at the game's addresses), and texts go to the caller's text sink, since drawing
// them needs GDI.
#include <cstddef>
#include <cstdint>

// Reads `size` bytes at `address` of the game; false, never a fault, when they cannot be read.
using lu_reader = bool (*)(std::uint32_t address, void* out, std::size_t size);

// Addresses of the supported game build (1.40).
inline constexpr std::uint32_t lu_root_pointer = 0x1C6BF34;    // the UI root object
inline constexpr std::uint32_t lu_screen_pointer = 0x1C6BF4C;  // the current screen object
inline constexpr std::uint32_t lu_capture_offset = 0x4140;     // screen: id of the captured control
inline constexpr std::uint32_t lu_screen_class = 0x81E734;     // class table of the line-up screen
inline constexpr std::uint32_t lu_card_class = 0x832964;       // class table of a player card
inline constexpr std::uint32_t lu_player_table = 0xC02550;     // 852-byte player records by id
inline constexpr std::uint32_t lu_face_map = 0x888870;         // 16-bit portrait resource ids

inline constexpr unsigned lu_slot_count = 18;      // 11 starters, 7 substitutes
inline constexpr unsigned lu_card_size = 244;      // bytes per card control
inline constexpr unsigned lu_cards_offset = 1392;  // first card control inside the screen
inline constexpr unsigned lu_player_size = 852;
inline constexpr unsigned lu_portrait_width = 67, lu_portrait_height = 93;
inline constexpr int lu_width = 1024, lu_height = 768;

// One recorded code region of the build checks.
struct LuRegion {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::uint32_t crc = 0;
};

// The build checks, computed once and kept.
struct LuChecks {
    enum State { unknown, failed, passed } state = unknown;
};

// True when the keyboard module verified the build and every region's CRC-32 (read through
// `read`) equals its recorded value; an empty list never passes. The region result is kept
// in `checks` after the first call.
bool lu_supported(LuChecks& checks, bool keyboard_verified, lu_reader read, const LuRegion* regions,
                  std::size_t count);

// Bounded readers of the game's objects; 0 when a read fails.
std::uint32_t lu_word(lu_reader read, std::uint32_t address);
// The front child of an object: the value at (value at o + 8) + 4.
std::uint32_t lu_front(lu_reader read, std::uint32_t object);

// The line-up root: with the build checks passed, the UI root's front screen when it is of
// the line-up screen class with a non-zero id at + 32 and the current screen exists with no
// control holding the capture; 0 otherwise.
std::uint32_t lu_root(lu_reader read, bool supported);

// One card of the line-up in HD.
struct LuSlot {
    bool used = false;
    std::int32_t x = 0, y = 0, width = 0, height = 0;  // HD rectangle
    std::int32_t left = 0, top = 0;                    // the card control's logical top-left
    bool text_card = false;
    std::uint32_t club = 0;
    std::uint32_t shirt = 0x2257B2, second = 0xF2F9FF;  // 0xRRGGBB
    unsigned pattern = 0;
    bool club_colours = false;  // shirt and second colour are the club's
    std::uint16_t position = 0, value = 0;  // value in tenths
    std::uint8_t number = 0, nation = 0;
    std::uint16_t player = 0;
    char16_t name[64] = {};                 // terminated
    std::uint16_t portrait_id = 0;          // 0: none
    const std::uint32_t* portrait = nullptr;  // 67 x 93 pixels, or none
};

// The HD portrait of a resource id, or nullptr.
using lu_portrait_lookup = const std::uint32_t* (*)(unsigned resource_id);

// Reads the 18 card controls of `root` (4392 bytes at root + 1392) into `slots`. False when
// the controls cannot be read or a starter card lies outside 7..416 x 23..242; a control
// that does not count, or a substitute away from its place, leaves its slot unused.
bool lu_read_slots(lu_reader read, std::uint32_t root, LuSlot* slots, lu_portrait_lookup portraits);

// lu_read_slots over the current line-up root; the root, or 0 when there is none, the
// snapshot failed or the root changed meanwhile.
std::uint32_t lu_snapshot(lu_reader read, bool supported, LuSlot* slots, lu_portrait_lookup portraits);

// True when the 1024 x 768 frame (0x00RRGGBB, top-down) shows the game's pitch: more than
// 149 of 325 samples are green.
bool lu_pitch_visible(const std::uint32_t* frame);
