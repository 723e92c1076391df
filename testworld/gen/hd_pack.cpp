/*
 * Makes the contents of the HD files in memory and packs them. Pictures and icon names follow from
 * the seed, and each picture takes its path as label, so renaming a file also changes its pixels.
 * Packing sorts the files, compresses each into a zlib stream of its own and appends that stream
 * to the local pack and, for files without a resource id, to the remote one.
 */
#include "testworld/gen/hd_pack.h"

#include "testworld/gen/random.h"

#include <lodepng.h>

#include <algorithm>
#include <cstdio>

namespace testworld {
namespace {

std::shared_ptr<const PackBytes> textFile(const std::string& s) {
    return std::make_shared<const PackBytes>(s.begin(), s.end());
}

PackBytes zlibOf(const PackBytes& bytes) {
    std::vector<unsigned char> out;
    LodePNGCompressSettings settings;
    lodepng_compress_settings_init(&settings);
    // Empty output marks a failure; it can't be mistaken for a result, as even empty input gives a
    // non-empty zlib stream.
    if (lodepng::compress(out, bytes.data(), bytes.size(), settings) != 0) return {};
    return PackBytes(out.begin(), out.end());
}

}  // namespace

PackBytes tgaImage(std::uint64_t seed, const std::string& label, int width, int height) {
    PackBytes b(18 + static_cast<std::size_t>(width) * height * 4);
    b[2] = 2;  // uncompressed true colour
    // Sizes are stored as 16-bit little-endian numbers, so neither side may exceed 65535.
    b[12] = static_cast<std::uint8_t>(width), b[13] = static_cast<std::uint8_t>(width >> 8);
    b[14] = static_cast<std::uint8_t>(height), b[15] = static_cast<std::uint8_t>(height >> 8);
    b[16] = 32;
    b[17] = 0x28;  // 8 alpha bits, top-down
    Random r(seed, "tga " + label);
    const std::uint64_t base = r.next();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &b[18 + (static_cast<std::size_t>(y) * width + x) * 4];
            // Bytes are in the order blue, green, red, alpha, and colour sums wrap at 256. Alpha
            // is 0 on every eleventh diagonal, for example at x = 4, y = 7, so pictures have
            // transparent pixels too.
            p[0] = static_cast<std::uint8_t>(base + x * 7);
            p[1] = static_cast<std::uint8_t>((base >> 8) + y * 5);
            p[2] = static_cast<std::uint8_t>((base >> 16) + (x ^ y));
            p[3] = (x + y) % 11 == 0 ? 0 : 255;
        }
    return b;
}

std::vector<HdFile> hdExtraFiles(std::uint64_t seed) {
    std::vector<HdFile> files;
    Random names(seed, "mvp-icons");
    // One name is drawn per id, so starting at another id would give every icon a different name.
    // Id 12 belongs to D3D_Dll.dll in hdBase.
    for (int id = 13; id <= 60; ++id) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(names.next()));
        const std::string path = std::string("HDAssets\\sprites\\mvp-icons-") + hex + ".tga";
        files.push_back({path, std::make_shared<const PackBytes>(tgaImage(seed, path, 24, 24)), id});
    }
    for (const char* s : {"ball", "pfeil-links", "pfeil-rechts"}) {
        const std::string path = std::string("HDAssets\\sprites\\") + s + ".tga";
        files.push_back({path, std::make_shared<const PackBytes>(tgaImage(seed, path, 32, 32)), 0});
    }
    for (const char* f : {"klein", "gross"}) {
        const std::string path = std::string("HDAssets\\fonts\\schrift-") + f + ".tga";
        files.push_back({path, std::make_shared<const PackBytes>(tgaImage(seed, path, 64, 32)), 0});
    }
    files.push_back({"HDAssets\\fonts.tsv", textFile("# HD fonts of the test world\n"), 0});
    files.push_back({"HDAssets\\portraits.tsv", textFile("# HD portraits of the test world\n"), 0});
    files.push_back({"HDAssets\\sprites.tsv", textFile("# HD sprites of the test world\n"), 0});
    for (const char* l : {"Adwaita-Fonts", "DDrawCompat", "LodePNG", "NSIS"})
        files.push_back({std::string("R3HD-Dokumentation\\Lizenzen\\LICENSE-") + l + ".txt",
                         textFile(std::string("Licence text of ") + l + " (test-world stand-in)\r\n"), 0});
    files.push_back({"DDrawCompat-rasenko3.ini", textFile("; DirectDraw layer settings (test-world stand-in)\r\n"), 0});
    return files;
}

HdPack packHd(std::vector<HdFile> files) {
    // Must come before the loop, which fills `entries` in step with `files`.
    std::sort(files.begin(), files.end(), [](const HdFile& a, const HdFile& b) { return a.path < b.path; });
    HdPack pack;
    const char header[8] = {'R', '3', 'H', 'D', 'P', 'K', '0', '1'};
    pack.remote.assign(header, header + 8);
    for (const HdFile& f : files) {
        PackBytes z = zlibOf(*f.bytes);
        pack.local.insert(pack.local.end(), z.begin(), z.end());
        // Neither pack stores lengths or offsets. A reader has to add up the entry sizes in path
        // order, starting at 8 in the remote pack and skipping files that have a resource id.
        if (f.resource == 0) pack.remote.insert(pack.remote.end(), z.begin(), z.end());
        pack.entries.push_back(std::move(z));
    }
    // Moved only now, because the loop still reads `files`.
    pack.files = std::move(files);
    return pack;
}

}  // namespace testworld
