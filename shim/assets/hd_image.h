#pragma once
// The readers of the HD image files that every override shares: BMP (backgrounds) and PNG
// (backgrounds, sprites, fonts). Platform-free: they read through `hd_image_source`, which
// the shim backs with an open Win32 file and the tests with bytes in memory.
//
// Both produce canonical pixels: 32-bit 0xAARRGGBB (in memory B, G, R, A), rows top to
// bottom, width * 4 bytes a row, in a malloc'd buffer that the caller frees. A refusal
// returns null and names its reason (one of the outcome words the shim logs).
#include <cstddef>
#include <cstdint>
#include <vector>

// An open file as the readers see it.
struct hd_image_source {
    virtual ~hd_image_source() = default;
    // The file's size, learnt by seeking to its end; false when that fails.
    virtual bool size(std::uint64_t& out) = 0;
    virtual bool seek(std::uint64_t position) = 0;
    // Reads up to `n` bytes at the current position; `got` is what arrived (0 at the end).
    // False on a read error.
    virtual bool read(void* buffer, std::size_t n, std::size_t& got) = 0;
};

// Exactly `n` bytes, or false.
bool hd_read_exact(hd_image_source& source, void* buffer, std::size_t n);

// Bytes in memory as a source (tests, fuzz targets).
class hd_memory_source : public hd_image_source {
public:
    hd_memory_source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit hd_memory_source(const std::vector<std::uint8_t>& bytes) : hd_memory_source(bytes.data(), bytes.size()) {}
    bool size(std::uint64_t& out) override;
    bool seek(std::uint64_t position) override;
    bool read(void* buffer, std::size_t n, std::size_t& got) override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

constexpr unsigned hd_background_width = 1024;
constexpr unsigned hd_background_height = 768;

// One colour mask of a bit-field BMP: the mask must be one non-empty run of set bits.
struct bmp_channel {
    unsigned shift = 0;          // trailing zero bits
    std::uint32_t maximum = 0;   // the mask shifted down
};
bool bmp_mask(std::uint32_t mask, bmp_channel& out);

// A 1024 x 768 background from a BMP file: 24-bit or 32-bit, bottom-up or top-down rows,
// plain or with bit fields. Always opaque. Reads from the start of the file.
std::uint32_t* bmp_image_read(hd_image_source& file, const char** reason);

// An image of exactly `width` x `height` from a PNG file (no animation, chunks checked),
// decoded with the decompressed data limited to width * height * 16 + 1024 bytes. With
// `opaque` every alpha is 0xFF; otherwise fully transparent pixels become 0.
std::uint32_t* png_image_read(hd_image_source& file, unsigned width, unsigned height, bool opaque,
                              const char** reason);

// The eight bytes every PNG file starts with.
bool png_signature(const std::uint8_t* first8);
