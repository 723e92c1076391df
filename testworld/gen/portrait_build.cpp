/*
 * Places fixed filler code and the face selection table in a game image, and writes the build-data
 * table that describes them. Pixels, hashes and table entries follow from slot numbers and
 * constants, with no shared state. The table builder runs the image writer on a buffer of its own
 * and reads the result back, so both outputs come from one source.
 */
#include "testworld/gen/portrait_build.h"

#include "shim/diag/crc32.h"
#include "testworld/gen/random.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace testworld {
namespace {

constexpr std::uint32_t kBase = 0x400000;
constexpr std::uint32_t kFaceMapAt = 0x888870;
constexpr std::uint32_t kAssignAt = 0x7E0A8E;
struct Region {
    std::uint32_t at, size;
};
constexpr Region kRegions[] = {{0x707613, 36}, {0x707699, 39}, {0x707725, 36}, {0x48E47B, 83},
                               {0x55B411, 71}, {0x7B679D, 122}, {kAssignAt, 6}};

void fillRegion(std::vector<std::uint8_t>& image, const Region& r) {
    if (r.at - kBase + r.size > image.size()) throw std::logic_error("portrait code region beyond the image");
    std::uint8_t* p = image.data() + (r.at - kBase);
    if (r.at == kAssignAt) {
        p[0] = 0xFF, p[1] = 0x25;  // jmp dword ptr [kStringAssignSlot]
        // Copies the operand in host byte order; on a little-endian host 0x8EAA90 becomes 90 AA 8E
        // 00, as the x86 jump expects.
        std::memcpy(p + 2, &kStringAssignSlot, 4);
        return;
    }
    // The label holds the address in decimal, so a region's bytes don't depend on its place in
    // kRegions; a changed seed or label changes its CRC.
    Random(0x140, "portrait-code-" + std::to_string(r.at)).fill(p, r.size);
}

}  // namespace

std::vector<std::uint32_t> portraitPixels(unsigned slot) {
    std::vector<std::uint32_t> px(42 * 58);
    Random r(slot + 1, "portrait");
    // Skin is drawn before shirt; swapping the two draws would change every portrait's hash.
    const std::uint32_t skin = 0xFF000000u | (r.next() & 0xFFFFFFu), shirt = 0xFF000000u | (r.next() & 0xFFFFFFu);
    for (unsigned y = 0; y < 58; ++y)
        for (unsigned x = 0; x < 42; ++x) {
            const int dx = int(x) - 21, dy = int(y) - 22;
            // Rows 45-57 are shirt, and the face is a disc around (21, 22) with radius 15
            // exclusive. The background stays within its bytes, as x * 6 is at most 246.
            px[y * 42 + x] = y > 44 ? shirt : dx * dx + dy * dy < 15 * 15 ? skin : 0xFF000000u | ((x * 6) << 8 | y * 4);
        }
    return px;
}

std::uint64_t portraitHash(unsigned slot) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint32_t v : portraitPixels(slot))
        for (int b = 0; b < 4; ++b) h = (h ^ ((v >> (8 * b)) & 0xFF)) * 0x100000001b3ull;
    return h;
}

std::vector<std::uint16_t> faceMap() {
    std::vector<std::uint16_t> map(112);
    // 29 and 100 share no factor, so the formula repeats only from entry 100 on; entry 4 gives
    // 4000 + 116 % 100 = 4016.
    for (unsigned i = 0; i < 112; ++i) map[i] = static_cast<std::uint16_t>(4000 + (i * 29) % 100);
    // The game's own entries 47-55, which the fix corrects.
    const std::uint16_t game[9] = {4068, 4069, 4070, 4071, 4072, 4073, 4074, 4068, 4075};
    for (unsigned i = 0; i < 9; ++i) map[47 + i] = game[i];
    return map;
}

void writePortraitBuild(std::vector<std::uint8_t>& image) {
    for (const Region& r : kRegions) fillRegion(image, r);
    const std::vector<std::uint16_t> map = faceMap();
    // This is the furthest write: the image must hold at least 0x488950 bytes.
    if (kFaceMapAt - kBase + 224 > image.size()) throw std::logic_error("face map beyond the image");
    std::memcpy(image.data() + (kFaceMapAt - kBase), map.data(), 224);
}

std::string portraitBuildTable(const std::string& header) {
    std::vector<std::uint8_t> image(0x900000 - kBase);
    writePortraitBuild(image);
    std::ostringstream t;
    char line[96];
    t << header
      << "# face_map\thex of the 112 16-bit ids (little-endian) before the fix\n"
      << "# NAME_address\thex address in the game's image; resource_count\tentries of the complete resource table\n"
      << "# region\thex address\tsize\tCRC-32 (hex) of the code there\n# hash\tslot\tnative RGBA hash of portrait slot\n";
    t << "face_map\t";
    for (std::uint32_t i = 0; i < 224; ++i) {
        // Low byte first: entry 0, 4000 or 0x0FA0, prints as "a00f".
        std::snprintf(line, sizeof line, "%02x", image[kFaceMapAt - kBase + i]);
        t << line;
    }
    t << "\nface_map_address\t888870\nresource_count_address\t8eaa7c\nresource_table_address\t8eaa80\n"
      << "resource_count\t2522\nstring_assign_address\t7e0a8e\n";
    for (const Region& r : kRegions) {
        std::snprintf(line, sizeof line, "region\t%x\t%u\t%08x\n", r.at, r.size,
                      crc32_zip(image.data() + (r.at - kBase), r.size));
        t << line;
    }
    for (unsigned s = 0; s < 100; ++s) {
        std::snprintf(line, sizeof line, "hash\t%u\t%016llx\n", s, static_cast<unsigned long long>(portraitHash(s)));
        t << line;
    }
    return t.str();
}

}  // namespace testworld
