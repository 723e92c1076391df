#pragma once
// The mouse wheel's rules without state of their own: notch accumulation, smooth stepping,
// the scroll code, and the decoding of the game's objects (live test, slider, drop-down
// geometry, number-field and content-pane offsets) from bounded snapshots of their bytes.
// Pure functions, tested on the host; mouse_wheel.cpp applies them to the running game.
#include <cstddef>
#include <cstdint>

// Game UI object layout of the supported build (offsets from an object).
inline constexpr std::uint32_t wheel_object_size = 100;  // bytes every object read covers
inline constexpr std::uint32_t wheel_id_offset = 32;
inline constexpr std::uint32_t wheel_flags_offset = 64;
inline constexpr std::uint32_t wheel_parent_offset = 80;
inline constexpr std::uint32_t wheel_rect_offset = 84;
inline constexpr std::uint32_t wheel_marker_offset = 92;  // in the class table: the class marker

// Notch accumulator: what is left of the wheel delta for one (root, control, axis).
struct WheelNotchAccumulator {
    std::uint32_t root_id = 0, control_id = 0, axis = 0;
    std::uint32_t time = 0;  // ms of the last message
    std::int32_t remainder = 0;
    bool valid = false;
};
// Whole notches of `delta` added to what this key collected within the last second (at
// most 8 either way; a delta is clamped to -32768..32767). No root or control id clears it.
int mouse_wheel_notches(WheelNotchAccumulator& acc, std::uint32_t root_id, std::uint32_t control_id,
                        std::uint32_t axis, std::uint32_t now, std::int32_t delta);

// Smooth stepping of a plain scroll bar: one step at a time, the next only once the game
// moved the bar (or 350 ms passed without, which drops the steps left).
struct WheelPendingSteps {
    std::uint32_t root = 0, target = 0, axis = 0;
    int direction = 0;       // -1, 0, +1 (the sign of the notches)
    int remaining = 0;       // 0..24
    bool in_flight = false;  // a posted step the game has not carried out yet
    std::int32_t posted_position = 0;
    std::uint32_t step_time = 0;
    int step_direction = 0;
};
inline constexpr int wheel_max_steps = 24;
inline constexpr std::uint32_t wheel_step_timeout_ms = 350;
// 1 when one step is to be posted now (in `steps.direction`), else 0.
int mouse_wheel_pending_step(WheelPendingSteps& steps, std::uint32_t root, std::uint32_t target, std::uint32_t axis,
                             std::int32_t position, std::uint32_t now, int notches);

// The scroll code (0 line up/left, 1 line down/right, 2 page up/left, 3 page down/right)
// for a target of that axis; `page` for page scrolling (and for sliders). -1 when there are
// no notches or the tilt wheel meets a vertical target.
int mouse_wheel_scroll_code(bool horizontal, bool tilt, int notches, bool page);

// The drop-down list's arrows in its own coordinates, from a 300-byte snapshot.
struct WheelPopupGeometry {
    std::int32_t arrow_x = 0, up_y = 0, down_y = 0;
    std::int32_t visible_rows = 0;
};
inline constexpr std::size_t wheel_popup_snapshot = 300;
bool mouse_wheel_popup_decode(const std::uint8_t* snapshot, std::size_t size, WheelPopupGeometry* out);

// Offset of a number field's scroll bar inside its parent (parent's class table, field
// type); 0 when the pair is not in the table.
std::uint32_t mouse_wheel_numeric_offset(std::uint32_t parent_class_table, std::uint32_t field_type);

// A mode-8 slider from its 268-byte snapshot; false unless the snapshot has more than 267
// bytes, mode 8 is set and minimum < maximum.
inline constexpr std::size_t wheel_slider_snapshot = 268;
bool mouse_wheel_slider_decode(const std::uint8_t* snapshot, std::size_t size, bool* horizontal, std::int32_t* position,
                               std::int32_t* minimum, std::int32_t* maximum);

// Offset of a content pane's scroll bar pointer: 0x288 for the pane's class table when
// neither Shift nor the tilt wheel is in play, else 0.
std::uint32_t mouse_wheel_content_offset(std::uint32_t class_table, bool shift_or_tilt);

// The live test on a snapshot of at least 100 bytes.
bool mouse_wheel_object_live(const std::uint8_t* snapshot, std::size_t size);

// Client point and client size -> logical 640 x 480 point; false outside the client area.
bool mouse_wheel_logical(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t* out_x,
                         std::int32_t* out_y);
