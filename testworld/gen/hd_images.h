#pragma once
// HD background images of the test world: 1024 x 768 pictures written as every BMP layout
// the shim reads and as PNG, and broken twins, one for each refusal a file alone can
// cause. Also the fixtures of the shim's reader tests (host and Wine), so it depends on
// nothing but LodePNG.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testworld {

using ImageBytes = std::vector<std::uint8_t>;

// A deterministic picture: 1024 x 768 pixels 0xFFRRGGBB, rows top to bottom. Smooth, so
// that its PNG stays small, and different for every label.
std::vector<std::uint32_t> backgroundPicture(std::string_view label);

enum class BmpLayout {
    Bottom24,       // 24-bit, rows bottom-up, 40-byte header
    TopDown32,      // 32-bit plain, rows top-down, fourth byte filled with junk
    BitFields32,    // compression 3, 40-byte header followed by its three masks
    BitFieldsV5,    // compression 3, 124-byte header, alpha mask 0xFF000000, alpha bytes junk
    BitFields10,    // compression 6, 56-byte header, 10-bit channels (scaled, not cut)
};
// `pixels` as a BMP file of `width` x `height` (default: the background size).
ImageBytes bmpFile(const std::vector<std::uint32_t>& pixels, BmpLayout layout, int width = 1024, int height = 768);

// The game's own picture of a background texture: 640 x 480 pixels 0xFFRRGGBB, rows top to
// bottom, smooth ramps (a scaled sample stays between its source pixels) that no HD picture
// of the world repeats; different for every label (the texture's file below the game).
std::vector<std::uint32_t> nativeBackgroundPicture(std::string_view label);

// `pixels` (0xFFRRGGBB, rows top to bottom) as an uncompressed 24-bit TGA file, rows
// bottom-up: the texture files the stand-in renderer loads.
ImageBytes tgaFile(const std::vector<std::uint32_t>& pixels, int width, int height);

// `pixels` (0xAARRGGBB) as an RGBA PNG.
ImageBytes pngFile(const std::vector<std::uint32_t>& pixels, unsigned width, unsigned height);

// The chunk with `type` and `data`, length and CRC framed, to splice into PNG files.
ImageBytes pngChunk(std::string_view type, const ImageBytes& data);

struct BrokenImage {
    std::string reason;  // the refusal the shim logs for it
    std::string file;    // file name, e.g. "broken-bmp-planes.bmp"
    ImageBytes bytes;
};
// One broken file per refusal that the file's bytes alone decide, each as small as the
// check allows.
std::vector<BrokenImage> brokenBackgrounds();

}  // namespace testworld
