// Writes the seed corpora of the asset fuzz targets (tests/fuzz/corpus/manifest,
// bmp_image, png_image) from the test world's images: every broken twin small enough for a
// corpus, small valid PNGs and a manifest with every kind of line.   fuzz_asset_seeds ROOT
#include "testworld/gen/hd_images.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using testworld::ImageBytes;

namespace {
void write(const fs::path& dir, const std::string& name, const ImageBytes& b) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path root = argv[1];
    for (const testworld::BrokenImage& b : testworld::brokenBackgrounds()) {
        if (b.bytes.size() > 65536) continue;
        const bool png = b.file.size() > 4 && b.file.compare(b.file.size() - 4, 4, ".png") == 0;
        write(root / (png ? "png_image" : "bmp_image"), b.reason, b.bytes);
    }
    std::vector<std::uint32_t> px(16 * 12);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0x01000000u * static_cast<std::uint32_t>(i) | 0x00102030u;
    write(root / "png_image", "valid-16x12-alpha", testworld::pngFile(px, 16, 12));
    const std::string manifest =
        "\xEF\xBB\xBF# HD backgrounds\r\n./Bilder\\Hauptm.BMP\tbackgrounds/hauptm.bmp\r\n"
        "bilder/hauptm.bmp\tbackgrounds/twice.bmp\nno tab\ntwo\ttabs\there\nx\t..\\x.bmp\n"
        "y\tbackgrounds/con.bmp\nz\tc:/x.bmp\n" + std::string(600, 'L') + "\nlast\tb.png";
    write(root / "manifest", "every-line", ImageBytes(manifest.begin(), manifest.end()));
    return 0;
}
