#pragma once
// The frame pipeline's statistics record `stats` (platform-free, so the registry of
// shadows and the coverage map can keep it in the host-tested core). Its home is the
// lowest floor that uses it: the start-up switches it off, the registry of shadows and
// the pipeline count in it.
#include <cstdint>

// Field names are the keys under which the presentation logs them. Written on the game's
// rendering thread only; other threads read a copy through hd_render_get_stats.
struct HdRenderStats {
    std::uint32_t attached = 0;
    std::uint32_t textures = 0;
    std::uint32_t bitmap = 0, fill = 0, line = 0, blit = 0;
    std::uint32_t cpu_refresh = 0;
    std::uint32_t missed = 0;
    std::uint32_t complex = 0;
    std::uint32_t replacements = 0;
    std::uint32_t code = 0;
    std::uint32_t main_width = 0, main_height = 0;
    std::uint32_t full = 0;
    std::uint32_t captures = 0, capture_failures = 0;
    std::uint32_t backing_width = 0, backing_height = 0, viewport_width = 0, viewport_height = 0;
    std::uint32_t bits = 0;
    std::int32_t pitch = 0;
    std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0, bgrx = 0;
    std::uint32_t native_error = 0;
    std::uint32_t native_primary = 0;
    std::uint32_t opaque = 0;
};

// The shim's one record, defined with the attachment's results (shim/pipeline/attach.cpp).
extern HdRenderStats stats;
