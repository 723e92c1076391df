/*
 * Lays the user-interface engine's bytes into a game image and lists their CRCs. Filler goes in
 * first, then the fixed instructions, jumps and markers on top of it. The checks table reads
 * whatever the image holds, so it must be made after all writes. Every address passes through one
 * bounds check that throws std::logic_error.
 */
#include "testworld/gen/ui_engine.h"

#include "shim/diag/crc32.h"
#include "testworld/gen/random.h"
#include "testworld/standin/ui_layout.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace testworld {
namespace {

std::size_t fileOffset(const Bytes& image, std::uint32_t address, std::size_t length) {
    // The first test keeps the unsigned subtraction from wrapping; the second covers the whole
    // range, not just its start.
    if (address < kImageBase || address - kImageBase + length > image.size())
        throw std::logic_error("ui engine: address outside the program file");
    return address - kImageBase;
}

// Does no bounds check; callers get the offset from fileOffset with a length that covers these
// four bytes.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Also forms the filler labels, so a change of format here would change the regions' bytes and
// CRCs.
std::string hex(std::uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "%x", v);
    return t;
}

}  // namespace

const std::vector<CodeRegion>& uiCodeRegions() {
    static const std::vector<CodeRegion> regions = {
        {"core", 0x790000, 0x26000}, {"core", 0x835CE8, 0x340},    {"core", 0x61E5A0, 0xB90},
        {"core", 0x437A90, 0x70},    {"core", 0x434060, 0x90},     {"core", 0x7E0D2E, 0x12},
        {"content", 0x6DEC34, 151},
        {"numeric", 0x5A6381, 0x358}, {"numeric", 0x5A7F5C, 0x60},  {"numeric", 0x4E2E00, 0x300},
        {"numeric", 0x4E3D27, 0x22A}, {"numeric", 0x4F3800, 0x900}, {"numeric", 0x4F56E7, 0x381},
        {"numeric", 0x593F00, 0x3BA}, {"numeric", 0x59452B, 0xE8},  {"numeric", 0x594DBA, 0xDE},
        {"numeric", 0x53CF00, 0x450}, {"numeric", 0x53F011, 0x2DA},
        {"savelist", standin_ui::kSaveListSites[0], standin_ui::kSaveListRegionLength},
        {"savelist", standin_ui::kSaveListSites[1], standin_ui::kSaveListRegionLength},
    };
    return regions;
}

void writeUiEngine(Bytes& image) {
    // The supported build's code: the same bytes in every world and edition.
    for (const CodeRegion& r : uiCodeRegions()) {
        const std::size_t at = fileOffset(image, r.address, r.length);
        Random(0x140, "ui-engine-" + hex(r.address)).fill(&image[at], r.length);
    }
    // Must follow the filler loop, which would overwrite these two bytes; the savelist CRCs
    // include them.
    for (std::uint32_t site : standin_ui::kSaveListSites) {
        const std::size_t at = fileOffset(image, site, standin_ui::kSaveListRegionLength);
        image[at + 18] = 0x6A;  // push 0x0A: the time-format flags (no seconds, 24-hour clock)
        image[at + 19] = 0x0A;
    }
    for (const standin_ui::GameFunction& f : standin_ui::kGameFunctions) {
        const std::size_t at = fileOffset(image, f.address, 6);
        image[at] = 0xFF;  // jmp [slot]
        image[at + 1] = 0x25;
        put32(image, at + 2, f.slot);
    }
    // A zero marker means the table is skipped and the image keeps the bytes it has there.
    for (const standin_ui::ClassTable& c : standin_ui::kClassTables)
        if (c.marker) put32(image, fileOffset(image, c.table + standin_ui::kMarkerOffset, 4), c.marker);
}

Bytes uiEngineTwin(const Bytes& image) {
    Bytes b = image;
    // XOR with 1 changes the byte whatever its value. The address lies in the core region
    // 0x790000-0x7B5FFF, so that region's CRC no longer matches.
    b[fileOffset(b, kUiTwinAddress, 1)] ^= 0x01;
    storePeChecksum(b);
    return b;
}

std::string gameChecksTable(const Bytes& image, const std::string& header) {
    std::ostringstream t;
    t << header << "# check\taddress\tlength\tcrc32 (hex; ZIP polynomial)\n";
    for (const CodeRegion& r : uiCodeRegions()) {
        const std::size_t at = fileOffset(image, r.address, r.length);
        // Numbers carry no prefix or leading zeros: the content region's length 151 appears as 97,
        // and a CRC may have fewer than eight digits.
        t << r.check << '\t' << hex(r.address) << '\t' << hex(r.length) << '\t'
          << hex(crc32_zip(&image[at], r.length)) << '\n';
    }
    return t.str();
}

}  // namespace testworld
