/*
 * Writes the navigation code into a game image and lists the checksums of its regions.
 * writeNavEngine first fills the regions with fixed random bytes, then lays small working
 * functions and class table entries on top; the other order would destroy those that lie inside a
 * region. navChecksRows must see the finished image.
 */
#include "testworld/gen/nav_engine.h"

#include "shim/diag/crc32.h"
#include "testworld/gen/random.h"
#include "testworld/standin/nav_layout.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace testworld {
namespace {

std::size_t fileOffset(const Bytes& image, std::uint32_t address, std::size_t length) {
    if (address < kImageBase || address - kImageBase + length > image.size())
        throw std::logic_error("nav engine: address outside the program file");
    return address - kImageBase;
}

void put(Bytes& b, std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
    std::size_t at = fileOffset(b, address, bytes.size());
    for (std::uint8_t v : bytes) b[at++] = v;
}

// Little-endian, as x86 stores addresses and immediates.
void put32(Bytes& b, std::uint32_t address, std::uint32_t v) {
    put(b, address, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                     static_cast<std::uint8_t>(v >> 24)});
}

std::string hex(std::uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "%x", v);
    return t;
}

}  // namespace

void writeNavEngine(Bytes& image) {
    using namespace standin_nav;
    // The supported build's code: the same bytes in every world and edition.
    for (const Region& r : kRegions) {
        const std::size_t at = fileOffset(image, r.address, r.length);
        Random(0x140, "nav-engine-" + hex(r.address)).fill(&image[at], r.length);
    }
    for (const Poll& p : kPolls) {
        // mov eax, [esp+4]; test eax, eax; jcc edge; push key; call [GetAsyncKeyState]; ret
        put(image, p.entry(), {0x8B, 0x44, 0x24, 0x04, 0x85, 0xC0, p.opcode, p.offset, 0x6A, p.key, 0xFF, 0x15});
        // The jump sits 6 bytes into the function, so branch + 6 is byte 12, right after FF 15.
        // The ret is byte 16, so the edge code needs an offset of at least 9 to clear it.
        put32(image, p.branch + 6, kSlotGetAsyncKeyState);
        put(image, p.branch + 10, {0xC3});
        // edge: mov eax, 0x8000; ret
        put(image, p.branch + 2 + p.offset, {0xB8, 0x00, 0x80, 0x00, 0x00, 0xC3});
    }
    // push [esp+8]; push [esp+8]; call [ScreenToClient]; ret
    put(image, kMinimapConvert, {0xFF, 0x74, 0x24, 0x08, 0xFF, 0x74, 0x24, 0x08, 0xFF, 0x15});
    // Both pushes read [esp+8]: the first takes the second argument and moves esp down by 4, so
    // the second finds the first argument there.
    put32(image, kMinimapConvert + 10, kSlotScreenToClient);
    put(image, kMinimapConvert + 14, {0xC3});

    // Byte offsets into tables of 4-byte entries: 92 is entry 23 and 168 is entry 42.
    put32(image, kClassDialog + 92, kDialogMarker);
    put32(image, kClassDialog + 168, kDialogMethod);
    put32(image, kClassButton + 92, kButtonMarker);
}

std::string navChecksRows(const Bytes& image) {
    std::ostringstream t;
    for (const standin_nav::Region& r : standin_nav::kRegions) {
        const std::size_t at = fileOffset(image, r.address, r.length);
        // All three numbers are hex without leading zeros, the length included.
        t << r.check << '\t' << hex(r.address) << '\t' << hex(r.length) << '\t' << hex(crc32_zip(&image[at], r.length))
          << '\n';
    }
    return t.str();
}

}  // namespace testworld
