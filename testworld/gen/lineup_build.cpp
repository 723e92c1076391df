/*
 * Fills the line-up screen's places in a game image and makes the palette and flag files that go
 * with it, then describes both in a table of checksums. Everything is drawn from fixed seeds, so
 * separate calls agree: flagArchive and lineupBuildTable each call flagOffsets and get the same
 * positions. The table reads its region checksums from the finished image, so writeLineupBuild and
 * writePortraitBuild must both have run before it.
 */
#include "testworld/gen/lineup_build.h"

#include "shim/diag/crc32.h"
#include "testworld/gen/random.h"
#include "testworld/standin/lineup_layout.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace testworld {
namespace {

using namespace standin_lineup;

std::size_t fileOffset(const Bytes& image, std::uint32_t address, std::size_t length) {
    // The first test also guards the second: an address below the base would wrap around in the
    // unsigned subtraction.
    if (address < kImageBase || address - kImageBase + length > image.size())
        throw std::logic_error("line-up build: address outside the program file");
    return address - kImageBase;
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The regions the portrait fix's code also covers are written by writePortraitBuild.
bool portraitRegion(std::uint32_t address) {
    return address == 0x48E47B || address == 0x707613 || address == 0x707699 || address == 0x707725;
}

// A class table: its first 16 entries point at member functions in the program's code.
void classTable(Bytes& image, std::uint32_t table) {
    const std::size_t at = fileOffset(image, table, 64);
    Random r(0x140, "lineup-class-" + std::to_string(table));
    // The entries fall in 0x790000 to 0x7B5FEF. The table's address is part of the random label,
    // so each class gets its own pointers.
    for (unsigned k = 0; k < 16; ++k) put32(&image[at + 4 * k], 0x790000 + static_cast<std::uint32_t>(r.next() % 0x25FF0));
}

}  // namespace

void writeLineupBuild(Bytes& image) {
    for (const Region& region : kRegions) {
        if (portraitRegion(region.address)) continue;
        // These two regions must look like pointer tables, so they get 64 bytes of entries
        // whatever length the region states.
        if (region.address == kClassLineupScreen || region.address == kClassCard) {
            classTable(image, region.address);
            continue;
        }
        const std::size_t at = fileOffset(image, region.address, region.length);
        Random(0x140, "lineup-code-" + std::to_string(region.address)).fill(&image[at], region.length);
    }
    // The popups' class tables are not checked, but they are the game's too.
    classTable(image, kClassPlayerPopup);
    classTable(image, kClassTacticsPopup);
}

Bytes paletteFile(unsigned n) {
    Bytes b(280, 0);
    std::memcpy(&b[0], "RIFF", 4);
    // RIFF sizes leave out their own 8-byte header: 280 - 8 = 272 for the file, and 280 - 20 = 260
    // for the data chunk, which is 4 bytes of version and count plus 64 entries of 4 bytes.
    put32(&b[4], 272);
    std::memcpy(&b[8], "PAL ", 4);
    std::memcpy(&b[12], "data", 4);
    put32(&b[16], 260);
    put16(&b[20], 0x300);
    put16(&b[22], 64);
    Random r(n + 1, "palette");
    for (unsigned e = 0; e < 64; ++e) {
        // n must be below kPalettes, as it indexes the colour table unchecked. Entry 6 draws no
        // random number, so entry 7 gets the seventh draw.
        const std::uint32_t c = e == 6 ? kPaletteColours[n] : static_cast<std::uint32_t>(r.next() & 0xFFFFFF);
        b[24 + 4 * e] = static_cast<std::uint8_t>(c >> 16);
        b[25 + 4 * e] = static_cast<std::uint8_t>(c >> 8);
        b[26 + 4 * e] = static_cast<std::uint8_t>(c);
        b[27 + 4 * e] = 0;  // flags
    }
    return b;
}

std::vector<std::uint32_t> flagOffsets() {
    // Spread over the archive with uneven gaps, as the game's other pictures lie between them.
    std::vector<std::uint32_t> offsets(kFlagCount);
    Random r(0x117, "flag-offsets");
    std::uint32_t at = 0x2C1;
    for (unsigned k = 0; k < kFlagCount; ++k) {
        offsets[k] = at;
        // 1338 is the size of one flag's BMP (1078 bytes of headers and palette, 13 rows of 20),
        // so 8000 to 11999 bytes of filler follow each flag and no two overlap.
        at += 1338 + 8000 + static_cast<std::uint32_t>(r.next() % 4000);
    }
    // Here at lies beyond the last flag and its gap, so passing this test means that the last flag
    // fits too.
    if (at > kFlagArchiveSize) throw std::logic_error("flag offsets beyond the archive");
    return offsets;
}

std::vector<std::uint32_t> flagPixels(unsigned nation) {
    Random r(nation + 1, "flag");
    std::uint32_t c[3];
    for (std::uint32_t& v : c) v = 0xFF000000u | static_cast<std::uint32_t>(r.next() & 0xFFFFFF);
    std::vector<std::uint32_t> px(kFlagWidth * kFlagHeight);
    for (int y = 0; y < kFlagHeight; ++y)
        for (int x = 0; x < kFlagWidth; ++x) {
            unsigned band = 0;
            // Nations 0, 1 and 2 give bands, columns and a cross, and so on in turn. The bands are
            // 4, 5 and 4 rows high, the columns 6, 5 and 6 pixels wide.
            switch (nation % 3) {
                case 0: band = y < 4 ? 0 : y < 9 ? 1 : 2; break;                         // three bands
                case 1: band = x < 6 ? 0 : x < 11 ? 1 : 2; break;                        // three columns
                default: band = (x >= 5 && x <= 7) || (y >= 5 && y <= 7) ? 1 : 0; break;  // a cross
            }
            px[y * kFlagWidth + x] = c[band];
        }
    return px;
}

Bytes flagArchive() {
    Bytes b(kFlagArchiveSize);
    Random(0x117, "flaggen.cpr").fill(b.data(), b.size());
    // The literal is split because the f of the name is a hex digit and would otherwise join the
    // \x01 escape.
    std::memcpy(b.data(), "CPR\x01" "flaggen", 11);
    const std::vector<std::uint32_t> offsets = flagOffsets();
    for (unsigned k = 0; k < kFlagCount; ++k) {
        std::uint8_t* f = &b[offsets[k]];
        const std::vector<std::uint32_t> px = flagPixels(k);
        constexpr int stride = (kFlagWidth + 3) & ~3;
        // Clears the filler under the whole picture: the header fields not set below, the fourth
        // byte of each palette entry and the 3 padding bytes of each row rely on being zero.
        std::memset(f, 0, 1078 + stride * kFlagHeight);
        f[0] = 'B', f[1] = 'M';
        put32(f + 2, 1078 + stride * kFlagHeight);
        put32(f + 10, 1078);
        put32(f + 14, 40);
        put32(f + 18, kFlagWidth);
        put32(f + 22, kFlagHeight);  // rows bottom-up
        put16(f + 26, 1);
        put16(f + 28, 8);
        put32(f + 34, stride * kFlagHeight);
        put32(f + 38, 2835);
        put32(f + 42, 2835);
        put32(f + 46, 256);
        // Palette: the flag's colours at 1..3, the other entries colours no pixel uses.
        Random r(k + 1, "flag-palette");
        std::uint32_t palette[256];
        for (std::uint32_t& v : palette) v = static_cast<std::uint32_t>(r.next() & 0xFFFFFF);
        unsigned used = 0;
        std::uint8_t index[kFlagWidth * kFlagHeight];
        for (int i = 0; i < kFlagWidth * kFlagHeight; ++i) {
            const std::uint32_t colour = px[i] & 0xFFFFFF;
            // Looks only at entries 1 to used, so a random entry that happens to match is not
            // taken. In a cross flag the corner pixel gets index 1 and the first pixel of the arm
            // index 2; equal colours share one index.
            unsigned j = 1;
            while (j <= used && palette[j] != colour) ++j;
            if (j > used) palette[j = ++used] = colour;
            index[i] = static_cast<std::uint8_t>(j);
        }
        for (unsigned e = 0; e < 256; ++e) {
            f[54 + 4 * e] = static_cast<std::uint8_t>(palette[e]);  // blue, green, red, 0
            f[55 + 4 * e] = static_cast<std::uint8_t>(palette[e] >> 8);
            f[56 + 4 * e] = static_cast<std::uint8_t>(palette[e] >> 16);
        }
        // BMP rows run bottom-up, so the picture's top row goes last, at 1078 + 12 * 20 = 1318.
        for (int y = 0; y < kFlagHeight; ++y)
            std::memcpy(f + 1078 + (kFlagHeight - 1 - y) * stride, index + y * kFlagWidth, kFlagWidth);
    }
    return b;
}

std::vector<WorldFile> lineupSceneFiles() {
    std::vector<WorldFile> files;
    files.push_back({"scene/Archives/flaggen.cpr", flagArchive(),
                     "the flag archive of the line-up screen: 117 flags of 17 x 13 at the offsets of table lineup_build"});
    for (unsigned n = 0; n < kPalettes; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "scene/Palette/pal%02u_viper.pal", n);
        files.push_back({name, paletteFile(n), "shirt palette " + std::to_string(n) + " (entry 6: the club colour)"});
    }
    return files;
}

std::string lineupBuildTable(const Bytes& image, const std::string& header) {
    std::ostringstream t;
    char line[96];
    t << header
      << "# region\tcheck (lineup: the overlay; colours: the club's shirt colours)\thex address\tlength\tCRC-32 (hex, ZIP\n"
         "#   polynomial) of the program's bytes there\n"
         "# flag_archive\tsize of \"Archives\\flaggen.cpr\"\tits CRC-32 (hex)\n"
         "# flag\tnation (0..116)\toffset of its 8-bit 17 x 13 BMP (1078-byte header) in the archive\n";
    // Covers the portrait regions as well, although writeLineupBuild skips them. Addresses are
    // printed in hex, lengths in decimal.
    for (const Region& r : kRegions) {
        const std::size_t at = fileOffset(image, r.address, r.length);
        std::snprintf(line, sizeof line, "region\t%s\t%x\t%u\t%08x\n", r.check, r.address, r.length,
                      crc32_zip(&image[at], r.length));
        t << line;
    }
    const Bytes archive = flagArchive();
    std::snprintf(line, sizeof line, "flag_archive\t%u\t%08x\n", kFlagArchiveSize, crc32_zip(archive.data(), archive.size()));
    t << line;
    const std::vector<std::uint32_t> offsets = flagOffsets();
    for (unsigned k = 0; k < kFlagCount; ++k) {
        std::snprintf(line, sizeof line, "flag\t%u\t%u\n", k, offsets[k]);
        t << line;
    }
    return t.str();
}

}  // namespace testworld
