#pragma once
// Scaling 32-bit pictures: nearest neighbour for any pixel size and bilinear with 8-bit
// weights. Platform-free; both bilinear passes use SSE2 where the target has it. Nothing
// here throws: memory is taken without throwing, and a scaler that cannot get it says so.
#include <cstddef>
#include <cstdint>

struct PixelRows {
    unsigned char* rows = nullptr;
    std::uint32_t width = 0, height = 0;
    std::size_t pitch = 0;  // bytes from one row to the next
};

// HD pixel (x, y) takes native pixel (floor((2x + 1) w / 2W), floor((2y + 1) h / 2H)).
// Needs no memory of its own.
void upscale_nearest(const PixelRows& src, const PixelRows& dst, unsigned bytes_per_pixel);

// The source position of destination index i (of n, from m) in 1/256 pixel:
// (2i + 1) m 128 / n - 128.
constexpr std::int64_t bilinear_position(std::uint32_t i, std::uint32_t m, std::uint32_t n) {
    return static_cast<std::int64_t>((2ull * i + 1) * m * 128ull / n) - 128;
}

// Bilinear scaling from one size to another with sample centres aligned: each channel,
// alpha included, is blended horizontally with rounding (+128, >> 8) on both source rows,
// then vertically with rounding; positions outside the picture are clamped to its edge.
// The taps and weights of both axes and the two blended rows are worked out once by
// `prepare` and kept, so `scale` allocates nothing; a scaler is meant to be kept for as
// long as its sizes hold (with the window it draws into).
class BilinearScaler {
public:
    BilinearScaler() = default;
    ~BilinearScaler();
    BilinearScaler(const BilinearScaler&) = delete;
    BilinearScaler& operator=(const BilinearScaler&) = delete;

    static constexpr unsigned max_bands = 8;

    // Ready for src_w x src_h -> dst_w x dst_h (each 1..16384) with room for `bands` bands
    // of output rows scaled at the same time (1..max_bands); nothing is recomputed when it
    // already is. False for sizes out of range or when memory is short: the scaler is then
    // empty.
    bool prepare(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h,
                 unsigned bands = 1);
    bool ready_for(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h,
                   unsigned bands = 1) const;
    // Scales `src` into `dst`; false (nothing written) unless their sizes are the prepared ones.
    bool scale(const PixelRows& src, const PixelRows& dst);
    // Scales only output rows first .. last - 1 of band `band`: the bands of one picture
    // (band k of n: rows k * H / n up to (k + 1) * H / n, see band_rows) can run on
    // different threads at once, each with its own blended rows.
    bool scale_band(const PixelRows& src, const PixelRows& dst, unsigned band, unsigned bands);
    static void band_rows(std::uint32_t height, unsigned band, unsigned bands, std::uint32_t* first,
                          std::uint32_t* last);

private:
    void release();
    void horizontal(const unsigned char* row, std::uint32_t* out) const;
    void rows(const PixelRows& src, const PixelRows& dst, std::uint32_t first, std::uint32_t last,
              std::uint32_t* blended) const;

    std::uint32_t sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
    // Along x: output pixel x blends source pixels x_left_[x] and x_left_[x] + 1 (both
    // inside the row once the edges are folded in, see prepare), with the 16-bit weights
    // x_weights_[8x .. 8x+7] = four times 256 - f, then four times f.
    std::uint32_t* x_left_ = nullptr;
    std::uint16_t* x_weights_ = nullptr;
    // Along y: output row y blends source rows y_rows_[2y] and y_rows_[2y + 1] with weight
    // y_f_[y] (0..255) on the second.
    std::uint32_t* y_rows_ = nullptr;
    std::uint16_t* y_f_ = nullptr;
    // Per band, the two horizontally blended source rows in hand (2 x dst_w pixels).
    std::uint32_t* blended_ = nullptr;
    unsigned bands_ = 0;
};

// One bilinear scaling with a scaler of its own (for callers that scale a size once).
// When that scaler cannot get its memory the picture is scaled by nearest neighbour
// instead and false is returned.
bool upscale_bilinear(const PixelRows& src, const PixelRows& dst);

// True when every 32-bit pixel has alpha 0xFF.
bool all_opaque(const PixelRows& src);
