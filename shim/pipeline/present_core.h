#pragma once
// The decisions of the present step that need no window or renderer: scaling a native
// picture to 1024 x 768, which picture a present shows (HD frame or native picture), the
// recovery after 3D, the scene hold with its time limit, composing the next frame and when
// the present line is written. Platform-free; the clock is passed in.
#include "shim/core/render_stats.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::uint32_t hd_frame_width = 1024, hd_frame_height = 768;
constexpr std::size_t hd_frame_pitch = hd_frame_width * 4;
// How long a re-initialised screen that stays black keeps the last picture.
constexpr std::uint32_t scene_hold_limit_ms = 8000;

// A native-resolution picture of 0xAARRGGBB pixels in rows of width x 4 bytes.
struct NativePicture {
    std::uint32_t* pixels = nullptr;
    std::uint32_t capacity = 0;  // in pixels
    std::uint32_t width = 0, height = 0;
};

struct PresentRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Scales `src` to 1024 x 768 into `dst` (rows of `pitch` bytes): copied when already that
// size, else bilinear with sample centres aligned. Does nothing for an empty picture.
// Keeps the taps of the last size it scaled: for the game's window thread only.
void hd_render_normalize(const NativePicture& src, std::uint32_t* dst, std::size_t pitch);

// No rectangles, or exactly one that is the whole screen.
bool is_full_frame(const PresentRect* rects, unsigned count);
// 0 <= left <= right <= 1024 and 0 <= top <= bottom <= 768.
bool rect_in_frame(const PresentRect& r);

// Recovery after 3D or unmirrored drawing: the native picture is shown until the 2D mirror
// has once more covered the whole screen (full grows past the value it had when the
// disturbance was last seen).
struct RecoveryState {
    bool need_recovery = false;
    std::uint32_t recovery_after = 0;
    std::uint32_t missed_at_present = 0;
    bool unmirrored_since_finish = false;
};
// One present's update from the statistics snapshot; true while recovery is in force.
bool update_recovery(RecoveryState& state, const HdRenderStats& snapshot);

// Where a present takes its picture from.
enum class PresentSource {
    partial_hd,   // only the rectangles from the shadow into next_frame
    native_full,  // native read at native size into incoming
    work_native,  // native read scaled into work_frame
    work_drag,    // the rectangles from the shadow into work_frame
    work_shadow,  // the whole shadow into work_frame
};
struct SourceInputs {
    bool holding = false, native_committed = false, drag = false, plain_synced = false, native = false,
         full_frame = false, frame_valid = false, overlay_window = false, awaiting_scene = false;
};
PresentSource choose_source(const SourceInputs& in);

// A picture has content when 8 of its samples (every 32nd pixel from (16, 16) both ways)
// are not black (value AND 0xF8F8F8 is 0). Pictures of 16 pixels or less in either
// direction are never sampled and count as having content.
bool scene_has_content(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t pitch);

// The hold while the game sets up a new scene.
struct SceneWait {
    bool waiting_for_content = false;
    std::uint32_t scene_wait_start = 0;  // tick count of the first empty picture
};
struct HoldDecision {
    bool hold = false;           // show the held picture instead of this one
    bool started = false;        // first empty picture: write the holding line
};
// For a native present while awaiting a scene with a valid frame: whether to keep showing
// the held picture. `now` is the tick count in milliseconds (wraps).
HoldDecision scene_hold_step(SceneWait& wait, bool has_content, std::uint32_t now);
// The waited time written when a native present ends the scene wait.
std::uint32_t scene_waited_ms(const SceneWait& wait, std::uint32_t now);

// Starts next_frame for a present of rectangles and copies them from work_frame: from the
// committed native picture scaled (native_committed) or from the last frame. When the frame
// is not valid or a hold is active, only a present whose rectangles include the whole screen
// proceeds. Returns false when the present does not proceed. All frames 1024 x 768 at
// hd_frame_pitch; rectangles must lie in the frame.
struct ComposeInputs {
    const std::uint32_t* work = nullptr;
    const std::uint32_t* frame = nullptr;
    const NativePicture* committed = nullptr;
    bool native_committed = false, frame_valid = false, holding = false;
};
bool compose_rects(const ComposeInputs& in, const PresentRect* rects, unsigned count, std::uint32_t* next);
// Copies the rectangles of one 1024 x 768 frame into another.
void copy_rects(const std::uint32_t* from, std::uint32_t* to, const PresentRect* rects, unsigned count);

// When the present line goes to the detail log: presents 1 to 10, every 120th, and the 20
// presents after each change of the replacement count.
struct PresentLogCadence {
    std::uint32_t replacement_logged = 0;
    std::uint32_t replacement_presents = 0;
    bool due(std::uint32_t presents, std::uint32_t replacements);
};

// Status codes of the presentation that its decisions need.
constexpr std::uint32_t present_no_visible_surface = 0xC7000022u;
// After hd_render_present_frame: whether to draw through a plain window device context
// instead. Not when the back buffer is itself the visible surface: nothing is drawn then.
constexpr bool present_needs_dc_fallback(std::uint32_t status) {
    return status != 0 && status != present_no_visible_surface;
}

// How a picture reaches its destination rectangle: 1:1 where it fits exactly, else scaled
// by our own bilinear scaler into a buffer of the destination's size and drawn 1:1. GDI's
// stretches cost too much under Wine (half-tone most of a second per frame, colour-on-colour
// 2 ms for a 640 x 480 native picture); GDI's colour-on-colour stretch is left only for a
// scaler that cannot get its memory.
enum class StretchMode { one_to_one, own_bilinear };
StretchMode choose_stretch(std::uint32_t width, std::uint32_t height, std::int32_t dst_width, std::int32_t dst_height);

// The black bars: the parts of `client` outside `dest` (left, right, top, bottom), empty
// ones with right <= left or bottom <= top. `dest` must lie within `client`.
struct Bars {
    PresentRect left, right, top, bottom;
};
Bars letterbox_bars(const PresentRect& client, const PresentRect& dest);

// The detail log's line for a change of the native surface format (written by log_surface,
// the observer registered at start-up), from the statistics' surface fields.
std::string native_surface_line(const HdRenderStats& s);

// A locked native surface as the read-back sees it.
struct NativeSurface {
    const unsigned char* pixels = nullptr;
    std::int32_t pitch = 0;
    std::uint32_t width = 0, height = 0;  // the surface
    std::uint32_t bits = 0;
    bool rgb = true;
    std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
};
// Whether the viewport of the surface can be read: pixels present; viewport 1-4096 each way
// and within the surface; surface at most 16384 each way; 16, 24 or 32 bits of RGB; masks
// non-overlapping contiguous runs of at most 16 bits; pitch at least a viewport row and at
// most 65536 bytes.
bool native_surface_usable(const NativeSurface& s, std::uint32_t vw, std::uint32_t vh);
// Converts the viewport to 0xFFRRGGBB into `dst` (rows of vw pixels); each channel scaled
// from its mask's range to 0-255 with rounding. Returns true for the fast 32-bit path
// (masks 0xFF0000 / 0xFF00 / 0xFF), which only sets alpha. The surface must be usable.
bool convert_native_pixels(const NativeSurface& s, std::uint32_t vw, std::uint32_t vh, std::uint32_t* dst);
