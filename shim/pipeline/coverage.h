#pragma once
// Opaque coverage of the logical screen: which of its 640 x 480 pixels opaque 2D drawing
// has covered since 3D or unmirrored drawing last disturbed the picture. Platform-free.
#include "shim/core/render_stats.h"

#include <cstdint>

struct LogicalRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class OpaqueCoverage {
public:
    static constexpr int width = 640, height = 480;
    static constexpr int words_per_row = width / 32;

    // Starts the map afresh for the current value of missed, with no target. Clearing is
    // skipped when the map is already empty: 3D drawing marks recovery on every draw.
    void reset(HdRenderStats& stats);
    // After an opaque draw of `rect` (position and size) onto `target`: true when the
    // logical screen just became fully covered (the map then starts again; the caller counts
    // full). `clip` is the logical clip rectangle, used with clip mode bit 0; region-clipped
    // draws (bit 1) do not count.
    bool draw(HdRenderStats& stats, std::uint32_t target, std::int32_t x, std::int32_t y, std::int32_t w,
              std::int32_t h, std::uint32_t clip_mode, const LogicalRect& clip);

    std::uint32_t count() const { return count_; }
    std::uint32_t target() const { return target_; }

private:
    void clear();
    std::uint32_t bits_[height * words_per_row] = {};
    std::uint32_t count_ = 0;
    std::uint32_t missed_ = 0;
    std::uint32_t target_ = 0;
};
