/*
 * Turns the scene's sprite list into files: a native texture for each sprite and, where an HD
 * image is named, that image with the defect its outcome asks for. Hashes come from the native
 * pixels, so a manifest row ties an HD image to the texture it replaces. Sprite and font rows
 * gather during the loop over the scene, portrait rows in a separate loop over all slots, and the
 * manifests are added last, once their text is complete.
 */
#include "testworld/gen/sprite_assets.h"

#include "testworld/gen/hd_images.h"
#include "testworld/gen/portrait_build.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace testworld {
namespace {

using namespace standin_sprites;
using Bytes = std::vector<std::uint8_t>;

// Scales by 8/5, rounded to the nearest integer for sizes from zero up: 42 gives 338 / 5 = 67 and
// 58 gives 466 / 5 = 93.
int hdOf(int n) { return static_cast<int>((8ll * n + 2) / 5); }

// Uncompressed 32-bit TGA, first row at the top (descriptor 0x28), as the shim reads
// sprites and fonts; `bottomUp` writes the game's own layout instead.
Bytes tga32(const std::vector<std::uint32_t>& px, int w, int h, bool bottomUp = false) {
    Bytes out(18, 0);
    out[2] = 2;
    // Sizes are 16-bit, low byte first, so 300 is stored as 2C 01; anything above 65535 would lose
    // its high bits.
    out[12] = std::uint8_t(w), out[13] = std::uint8_t(w >> 8), out[14] = std::uint8_t(h), out[15] = std::uint8_t(h >> 8);
    out[16] = 32;
    out[17] = bottomUp ? 0x08 : 0x28;
    out.reserve(18 + px.size() * 4);
    for (int row = 0; row < h; ++row) {
        // The row order must agree with the descriptor byte set above, or the picture decodes
        // upside down. With h = 58, the bottom-up layout starts at y = 57.
        const int y = bottomUp ? h - 1 - row : row;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = px[std::size_t(y) * w + x];
            for (int b = 0; b < 4; ++b) out.push_back(std::uint8_t(v >> (8 * b)));
        }
    }
    return out;
}

std::string lowerPath(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
    for (char& c : s) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string hex16(std::uint64_t v) {
    char t[17];
    std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(v));
    return t;
}

std::string portraitName(unsigned slot) {
    // Each group of 25 slots has one "01a" name, then four rows of six letters. Slot 31 has d = 2,
    // r = 6 and gives "0202f"; slot 32 starts the next row with "0203a".
    const unsigned d = slot / 25 + 1, r = slot % 25;
    char t[32];
    if (r == 0) std::snprintf(t, sizeof t, "portraits/%02u01a.jpg", d);
    else std::snprintf(t, sizeof t, "portraits/%02u%02u%c.jpg", d, (r - 1) / 6 + 2, char('a' + (r - 1) % 6));
    return t;
}

// The manifest's path of a portrait: always ".tga"; the shim tries ".png" beside it first.
std::string portraitImage(unsigned slot) {
    // Skips the ten characters of "portraits/" and keeps the five-character code, so slot 0 gives
    // "sprites/r3portrait-0101a-v1.tga".
    return "sprites/r3portrait-" + portraitName(slot).substr(10, 5) + "-v1.tga";
}

}  // namespace

std::vector<std::uint32_t> nativeSpritePixels(const scene_sprite& s) {
    // These pixels are always 42 x 58, so a portrait entry in the scene needs that width and
    // height: tga32 indexes the buffer by them.
    if (s.what == kind::portrait) return portraitPixels(static_cast<unsigned>(s.portrait_slot));
    return std::vector<std::uint32_t>(std::size_t(s.width) * s.height, s.native_color);
}

// Uses the same steps as portraitHash, so a portrait sprite hashes like its slot; change both
// together.
std::uint64_t nativeSpriteHash(const scene_sprite& s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint32_t v : nativeSpritePixels(s))
        for (int b = 0; b < 4; ++b) h = (h ^ ((v >> (8 * b)) & 0xFF)) * 0x100000001b3ull;
    return h;
}

std::vector<WorldFile> spriteSceneFiles() {
    std::vector<WorldFile> files;
    const std::string hd = "hdassets/HDAssets/";
    std::string sprites = "# HD sprites of the test world's scene: name, image, native width, height, hash\n";
    std::string fonts = "# HD fonts of the test world's scene: font, image, hash of the game's strip\n";
    for (const scene_sprite& s : scene) {
        // The game's own texture, in the game's layout (rows bottom-up).
        files.push_back({"scene/" + lowerPath(s.name), tga32(nativeSpritePixels(s), s.width, s.height, true),
                         std::string("native texture ") + s.name + " of the sprite scene"});
        if (!*s.image) continue;
        const int W = hdOf(s.width), H = hdOf(s.height);
        std::vector<std::uint32_t> px(std::size_t(W) * H, s.hd_color);
        // One middle pixel gets alpha 0xFE, which is enough to make the image not fully opaque.
        if (s.outcome == fate::not_opaque) px[px.size() / 2] = (s.hd_color & 0xFFFFFFu) | 0xFE000000u;
        const std::string image = lowerPath(s.image);
        Bytes bytes = image.size() > 4 && image.substr(image.size() - 4) == ".png" ? pngFile(px, unsigned(W), unsigned(H))
                                                                                  : tga32(px, W, H);
        // Cuts the encoded file, not the pixels, so a TGA header still declares the full size. The
        // encoding must be at least 100 bytes long, or the subtraction wraps.
        if (s.outcome == fate::damaged) bytes.resize(bytes.size() - 100);
        files.push_back({hd + image, std::move(bytes), std::string("HD image of ") + s.name});
        std::uint64_t hash = nativeSpriteHash(s);
        // Flips the lowest bit, so only the last hex digit differs.
        if (s.outcome == fate::wrong_hash) hash ^= 1;
        if (s.what == kind::font) {
            fonts += std::string(s.name) + "\t" + s.image + "\t" + hex16(hash) + "\n";
        } else if (s.what != kind::portrait) {
            // Only the manifest's width is wrong, for example 43 instead of 42; both image files
            // keep their proper size.
            const int w = s.outcome == fate::wrong_size ? s.width + 1 : s.width;
            sprites += lowerPath(s.name) + "\t" + s.image + "\t" + std::to_string(w) + "\t" + std::to_string(s.height) +
                       "\t" + hex16(hash) + "\n";
        }
    }
    std::string portraits = "# R3HD comic-watercolor portraits v1\n";
    for (unsigned slot = 0; slot < 100; ++slot)
        portraits += portraitName(slot) + "\t" + portraitImage(slot) + "\t42\t58\t" + hex16(portraitHash(slot)) + "\n";
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    files.push_back({hd + "sprites.tsv", text(sprites), "HD sprite manifest of the sprite scene"});
    files.push_back({hd + "fonts.tsv", text(fonts), "HD font manifest of the sprite scene"});
    files.push_back({hd + "portraits.tsv", text(portraits), "HD portrait manifest (100 faces, images for some)"});
    return files;
}

}  // namespace testworld
