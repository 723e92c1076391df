#pragma once
// The present step: what the player sees after each present of the game and each copy of
// the back buffer to the screen. It reads the HD frame from the back buffer's shadow or the
// game's native picture, composes the next frame, holds the last one while a new scene is
// set up, draws the picture into the window and keeps it for repaints. All of it runs on
// the game's window thread; `presenting` is claimed atomically because the primary
// override runs inside the renderer's own present call and must not re-enter.
#include "shim/core/hook_seams.h"
#include "shim/pipeline/draw_hooks.h"
#include "shim/pipeline/present_core.h"

#include <atomic>
#include <cstdint>

// 0 idle, 1 a present step runs, 2 a repaint runs.
extern std::atomic<long> presenting;

struct PresentCounts {
    std::uint32_t presents = 0;          // present steps
    std::uint32_t fallback_presents = 0; // native pictures shown
    std::uint32_t primary_commits = 0;   // presents done by the primary override
    std::uint32_t paint_events = 0;      // WM_PAINT messages seen
};
PresentCounts present_counts();
void present_count_paint_event();

// The present step over HD rectangles (none: the whole frame); true when a picture was
// shown (or its output deliberately skipped) and committed.
bool paint_regions(const HdRegion* rects, const char* cause, unsigned count, bool native);
// The primary override: the present step with the renderer's dirty rectangles.
int try_primary_hd(const HdRegion* rects, std::uint32_t count);
// Shows the last picture again (WM_PAINT, display changes); true when it was drawn.
bool repaint_committed();

// Milliseconds from the high-resolution counter; 0 when performance tracing is off.
double perf_now();

// The tick count the scene hold measures its limit with (GetTickCount unless a test sets
// another clock; null restores it).
void present_set_clock(std::uint32_t (*tick)());
// That clock's tick count now (the scene hold and drag smoothing measure with it).
std::uint32_t present_now();

// What a test looks at: the last picture shown and whether it was the native one.
const std::uint32_t* present_frame();
bool present_native_committed();
const NativePicture& present_committed();
