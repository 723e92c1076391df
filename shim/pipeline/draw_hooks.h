#pragma once
// The 2D draw hooks and what they share: the replay of every mirrored operation onto the
// HD shadow of its destination, the opaque coverage, the lock and hardware hooks, the
// primary interception and the read of the HD frame.
#include <cstdint>

// Copies the back buffer's shadow (1024 x 768, 32 bits) into `pixels`; non-zero on success.
int hd_render_copy_frame(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t pitch);
// Only the regions (left, top, right, bottom in HD pixels) of it, into a 1024 x 768 buffer
// with rows of 4096 bytes.
struct HdRegion {
    std::int32_t left, top, right, bottom;
};
int hd_render_copy_regions(std::uint32_t* pixels, const HdRegion* regions, std::uint32_t count);

// The presentation's offer to show the HD frame in place of the native primary copy: it
// gets the HD rectangles and returns non-zero when it presented.
using hd_primary_override = int (*)(const HdRegion* rects, std::uint32_t count);
void hd_render_set_primary_override(hd_primary_override f);

// Hook entries so far: the ones that did the hook's work, and the ones that passed
// straight through because the shim itself was calling the renderer (depth non-zero).
struct SglHookCounts {
    std::uint32_t worked = 0, passed = 0, misaligned = 0;
};
SglHookCounts sgl_hook_counts();

// Vertical-blank waits the primary interception made.
std::uint32_t sgl_vblank_waits();
