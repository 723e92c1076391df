/*
 * Turns wheel deltas into whole notches, notches into single scroll steps, and raw object bytes
 * into positions and offsets. What lasts between calls lives in the two structs the caller passes
 * in, both tied to a root, a target and an axis, so that a change of target starts afresh. The
 * decoders check the snapshot's size before reading a field and leave the outputs untouched when
 * they return false.
 */
#include "shim/comfort/wheel_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Copies the bytes instead of casting the pointer, so the field may lie at any alignment; the
// caller must have checked the size.
std::uint32_t u32(const std::uint8_t* p, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}
std::int32_t s32(const std::uint8_t* p, std::size_t at) { return static_cast<std::int32_t>(u32(p, at)); }

int sign(int v) { return (v > 0) - (v < 0); }

constexpr std::int32_t kNotch = 120;
constexpr std::int32_t kNotchLimit = 1080;  // nine notches give the most, eight
constexpr std::uint32_t kCarryMs = 1000;

struct NumericRow {
    std::uint32_t parent_class_table, field_type, offset;
};
constexpr NumericRow kNumericFields[] = {
    {0x82C904, 0x161B, 0x1C70}, {0x81A49C, 0x8E4, 0x78C},   {0x81A49C, 0x8E5, 0x924},   {0x81A49C, 0x1812, 0xABC},
    {0x81A49C, 0x1813, 0xC54},  {0x81C3BC, 0x963, 0x1D3C},  {0x81C3BC, 0x962, 0x1BA4},  {0x81C3BC, 0x169E, 0x1ED4},
    {0x81C3BC, 0x16A1, 0x206C}, {0x81C3BC, 0x964, 0x2204},  {0x81C3BC, 0x96B, 0x239C},  {0x82AD84, 0x12BE, 0xF1C},
    {0x82AD84, 0x12BF, 0x10B4}, {0x822F8C, 0x15C7, 0x236C}, {0x822F8C, 0x159F, 0x20A0},
};
constexpr std::uint32_t kContentPaneClass = 0x833AC4;
constexpr std::uint32_t kContentPaneBar = 0x288;

}  // namespace

int mouse_wheel_notches(WheelNotchAccumulator& acc, std::uint32_t root_id, std::uint32_t control_id,
                        std::uint32_t axis, std::uint32_t now, std::int32_t delta) {
    if (!root_id || !control_id) {
        acc = {};
        return 0;
    }
    // Unsigned subtraction keeps the age right when the millisecond counter wraps: now 0x10 less
    // time 0xFFFFFFF0 is 32 ms.
    const bool same = acc.valid && acc.root_id == root_id && acc.control_id == control_id && acc.axis == axis &&
                      now - acc.time <= kCarryMs;
    const std::int32_t sum = (same ? acc.remainder : 0) + std::clamp<std::int32_t>(delta, -32768, 32767);
    acc.root_id = root_id, acc.control_id = control_id, acc.axis = axis, acc.time = now, acc.valid = true;
    if (sum >= kNotchLimit || sum <= -kNotchLimit) {
        // From nine notches on the rest is dropped, so one hard spin leaves nothing over for the
        // next message.
        acc.remainder = 0;
        return sum > 0 ? 8 : -8;
    }
    // Division truncates towards zero and the remainder keeps its sign, so slow turning adds up
    // both ways: -150 gives -1 and leaves -30, and a further -90 within the second gives the next
    // -1.
    acc.remainder = sum % kNotch;
    return sum / kNotch;
}

// A call with 0 notches queues nothing but still checks the step in flight and may release the
// next one, so queued steps depend on repeated calls with the bar's current position.
int mouse_wheel_pending_step(WheelPendingSteps& s, std::uint32_t root, std::uint32_t target, std::uint32_t axis,
                             std::int32_t position, std::uint32_t now, int notches) {
    if (!root || !target) {
        s = {};
        return 0;
    }
    if (s.root != root || s.target != target || s.axis != axis) {
        s = {};
        s.root = root, s.target = target, s.axis = axis;
    }
    if (s.in_flight) {
        if (position != s.posted_position) {
            s.in_flight = false;  // the game carried the step out
        } else if (now - s.step_time >= wheel_step_timeout_ms) {
            // The bar did not move (at its end, or the game ignored it): give up, and drop
            // what was queued in the same direction.
            s.in_flight = false;
            // Steps queued against the failed direction are kept, because a bar stuck at one end
            // may still move back.
            if (s.direction != -s.step_direction) s.remaining = 0, s.direction = 0;
        }
    }
    if (notches != 0) {
        // Opposite notches cancel queued ones first: 3 steps waiting in direction 1 and -5 new
        // notches leave 2 steps in direction -1.
        const int net = s.remaining * s.direction + sign(notches) * std::min(std::abs(notches), wheel_max_steps);
        s.direction = sign(net);
        // A step in flight takes one of the 24 places, so at most 23 wait behind it.
        s.remaining = std::min(std::abs(net), s.in_flight ? wheel_max_steps - 1 : wheel_max_steps);
    }
    if (s.in_flight || s.remaining <= 0) return 0;
    --s.remaining;
    s.in_flight = true;
    // The next call compares against this position to tell whether the step was carried out.
    s.posted_position = position;
    s.step_time = now;
    s.step_direction = s.direction;
    return 1;
}

int mouse_wheel_scroll_code(bool horizontal, bool tilt, int notches, bool page) {
    if (notches == 0 || (tilt && !horizontal)) return -1;
    // The sign means opposite things on the two axes: a positive notch gives 1 on a horizontal
    // target but 0 on a vertical one. With paging, -2 notches on a vertical target give 1 + 2 = 3.
    const int line = horizontal ? (notches > 0 ? 1 : 0) : (notches < 0 ? 1 : 0);
    return line + (page ? 2 : 0);
}

bool mouse_wheel_popup_decode(const std::uint8_t* p, std::size_t size, WheelPopupGeometry* out) {
    if (!p || size < wheel_popup_snapshot || !out) return false;
    const std::int32_t width = s32(p, wheel_rect_offset + 8) - s32(p, wheel_rect_offset);
    const std::int32_t height = s32(p, wheel_rect_offset + 12) - s32(p, wheel_rect_offset + 4);
    if (width < 1 || width > 640 || height < 1 || height > 480) return false;
    if (u32(p, 0xEC) != 0 || u32(p, 0xF0) == 0) return false;
    const std::int32_t a = s32(p, 0x108), w = s32(p, 0x10C), u = s32(p, 0x110), d = s32(p, 0x118), t = s32(p, 0x128);
    if (a < 0 || a >= height || w < 2 || w >= width || u < 2 || d < 2) return false;
    // The parts must add up: t has to fill exactly the height that a leaves, and u and d must fit
    // into it with room between them. Bytes of another layout are likely to fail here.
    if (!(u + d < t && u < t && d < t && t == height - a)) return false;
    if (t <= 14) return false;
    // With width 120, height 100, a 20, w 16, u and d 16, t 80 and a zero at 0xBC, the shift is
    // 20: arrow_x is 112, up_y 28, down_y 92, and 81 / 16 gives 5 rows. A nonzero value there
    // moves the arrows up to 8 and 72.
    const std::int32_t shift = u32(p, 0xBC) != 0 ? 0 : a;
    out->arrow_x = width - w / 2;
    out->up_y = shift + u / 2;
    out->down_y = t + shift - d / 2;
    out->visible_rows = static_cast<std::int16_t>(t + 1) / 16;
    return true;
}

std::uint32_t mouse_wheel_numeric_offset(std::uint32_t parent_class_table, std::uint32_t field_type) {
    for (const NumericRow& r : kNumericFields)
        if (r.parent_class_table == parent_class_table && r.field_type == field_type) return r.offset;
    // No row has offset 0, so the value cannot be mistaken for a match.
    return 0;
}

bool mouse_wheel_slider_decode(const std::uint8_t* p, std::size_t size, bool* horizontal, std::int32_t* position,
                               std::int32_t* minimum, std::int32_t* maximum) {
    if (!p || size < wheel_slider_snapshot) return false;
    if (!(u32(p, 0xF4) & 8)) return false;
    const std::int32_t lo = s32(p, 0x104), hi = s32(p, 0x108);
    if (!(lo < hi)) return false;
    std::uint16_t h;
    std::memcpy(&h, p + 0xF2, 2);
    // Each output pointer may be null when the caller does not need that value.
    if (horizontal) *horizontal = h != 0;
    if (position) *position = s32(p, 0xFC);
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    return true;
}

std::uint32_t mouse_wheel_content_offset(std::uint32_t class_table, bool shift_or_tilt) {
    return class_table == kContentPaneClass && !shift_or_tilt ? kContentPaneBar : 0;
}

bool mouse_wheel_object_live(const std::uint8_t* p, std::size_t size) {
    if (!p || size < wheel_object_size) return false;
    const std::uint32_t table = u32(p, 0), id = u32(p, wheel_id_offset), flags = u32(p, wheel_flags_offset);
    // Flags 0x10000000 pass; 0x18000000 fail, because bit 27 is set as well.
    return table >= 0x80D000 && table <= 0x84FFFF && id >= 1 && id <= 0x3FFF && (flags & (1u << 28)) &&
           !(flags & (1u << 27));
}

bool mouse_wheel_logical(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t* out_x,
                         std::int32_t* out_y) {
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x >= width || y >= height) return false;
    // The product is formed in 64 bits so that it cannot overflow. Rounding down keeps the last
    // column inside the picture: x 1919 of width 1920 gives 639.
    if (out_x) *out_x = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * 640 / width);
    if (out_y) *out_y = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * 480 / height);
    return true;
}
