// Writes the seed corpora of the asset fuzz targets (tests/fuzz/corpus/manifest,
// bmp_image, png_image, sprite_manifest) from the test world's images: every broken twin small enough for a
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
    // The first byte of a sprite manifest seed picks the fuzz target's piece size.
    const std::string hash = "\t0123456789abcdef";
    const std::string sprites =
        "\x07\xEF\xBB\xBF# HD sprites\r\nBuero\\Bilanz_Gross.BMP\tsprites/bilanz.tga\t32\t28" + hash + "\r\n" +
        "tralager/punkt.bmp\tsprites/punkt.png\t7\t7\tFEDCBA9876543210\n" + "twice.bmp\tsprites/a.tga\t1\t1" + hash +
        "\n./TWICE.bmp\tsprites/b.tga\t1\t1" + hash + "\nbig.bmp\tsprites/c.tga\t640\t480" + hash +
        "\nfonts/font1.bmp\tsprites/f.tga\t8\t8" + hash + "\nbad:name\tsprites/d.tga\t1\t1" + hash +
        "\ndev.bmp\tsprites/con.tga\t1\t1" + hash + "\nfour.bmp\tsprites/e.tga\t1\t1\n" +
        std::string(1100, 'L') + "\nnul.bmp\tsprites/g.tga\t1\t1" + hash + std::string(1, '\0') +
        "\nlast.bmp\tsprites/h.tga\t640\t479" + hash;
    write(root / "sprite_manifest", "every-line", ImageBytes(sprites.begin(), sprites.end()));
    std::string full = "\x40";
    for (int i = 0; i < 1025; ++i) full += "s" + std::to_string(i) + ".bmp\tsprites/s.tga\t1\t1" + hash + "\n";
    write(root / "sprite_manifest", "limit", ImageBytes(full.begin(), full.end()));
    return 0;
}
