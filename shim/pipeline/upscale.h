#pragma once
// The refill of a shadow from native pixels: nearest neighbour for any pixel size and
// bilinear with 8-bit weights for 32-bit pixels. Platform-free; the bilinear path uses SSE2
// where the target has it.
#include <cstddef>
#include <cstdint>

struct PixelRows {
    unsigned char* rows = nullptr;
    std::uint32_t width = 0, height = 0;
    std::size_t pitch = 0;  // bytes from one row to the next
};

// HD pixel (x, y) takes native pixel (floor((2x + 1) w / 2W), floor((2y + 1) h / 2H)).
void upscale_nearest(const PixelRows& src, const PixelRows& dst, unsigned bytes_per_pixel);
// Bilinear over 32-bit pixels, each channel blended horizontally with rounding on both
// rows, then vertically with rounding.
void upscale_bilinear(const PixelRows& src, const PixelRows& dst);
// True when every 32-bit pixel has alpha 0xFF.
bool all_opaque(const PixelRows& src);

// The source position of destination index i (of n, from m) in 1/256 pixel:
// (2i + 1) m 128 / n - 128.
constexpr std::int64_t bilinear_position(std::uint32_t i, std::uint32_t m, std::uint32_t n) {
    return static_cast<std::int64_t>((2ull * i + 1) * m * 128ull / n) - 128;
}
