#pragma once
// Drag smoothing's decisions that need no window or game memory. While the player drags a
// slider of the game, the game redraws the slider's strip on every mouse move and presents
// it; showing each of those presents makes the thumb judder. A present that only redraws
// that strip is held back and shown by the motion timer a little later, and a present that
// changes nothing is not shown at all. Platform-free.
#include "shim/pipeline/present_core.h"

#include <cstdint>

// The two sliders the game draws this way, by the class words of their front objects.
constexpr std::uint32_t motion_slider_narrow = 159, motion_slider_wide = 236;
// The motion timer's period and how long a held-back present waits at least.
constexpr std::uint32_t motion_timer_ms = 12, motion_delay_ms = 10;

// The slider width for the class words of the two front objects, 0 for any other pair.
std::uint32_t motion_slider_width(std::uint32_t front_class, std::uint32_t layer_front_class);

enum class MotionOutput {
    present,    // show it now
    unchanged,  // the rectangles show what is on screen already: commit without output
    defer,      // the slider's strip only: commit without output, the timer shows it
};
// For a partial HD update while a slider `width` logical pixels wide is dragged:
// `unchanged` when every rectangle of `next` equals the same rectangle of `shown`; `defer`
// for exactly one rectangle wider than the slider and at most twice as wide, 38 to 80 HD
// pixels high; else `present`. Frames 1024 x 768 at hd_frame_pitch, rectangles in the frame.
MotionOutput motion_output(const std::uint32_t* next, const std::uint32_t* shown, const PresentRect* rects,
                           unsigned count, std::uint32_t width);
