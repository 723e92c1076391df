#include "testworld/gen/activesim_image.h"

#include "testworld/gen/random.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace testworld {
namespace {

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::uint32_t kEntryRva = 0x1000;
constexpr std::uint32_t kSlotsRva = 0x1010;
constexpr std::uint32_t kExportRva = 0xB0000;
constexpr std::uint32_t kRelocRva = 0xB1000;
// Filler the one-byte twin changes: never code, never a table.
constexpr std::uint32_t kTwinByte = 0x50000;

// A renderer call from the module: the thunk starting at `start` pushes its `args` arguments
// again (last first) and calls through slot `slot`. The call's return address is start + 23.
struct Thunk {
    const char* name;
    std::uint32_t start;
    std::uint8_t args;
    std::uint8_t slot;
};
// Return addresses 0x93BC8, 0x93C3F and 0x94114; the code sequences the shim compares start
// 11 bytes into each thunk (the loop's tail, then the call through the slot).
constexpr Thunk kThunks[] = {
    {"sim_ticker_bitmap", 0x93BB1, 8, 0},
    {"sim_text", 0x93C28, 4, 1},
    {"sim_stretch", 0x940FD, 10, 2},
};

void writeThunk(Bytes& b, const Thunk& t) {
    const std::uint8_t n = t.args;
    const std::uint8_t code[] = {
        0x56,                                    // push esi
        0xB9, n, 0, 0, 0,                        // mov ecx, n
        0x8D, 0x74, 0x24, static_cast<std::uint8_t>(4 + 4 * n),  // lea esi, [esp + 4 + 4n]: the last argument
        0xFF, 0x36,                              // push dword [esi]
        0x83, 0xEE, 0x04,                        // sub esi, 4
        0xE2, 0xF9,                              // loop back to the push
        0xFF, 0x15, 0, 0, 0, 0,                  // call [slot]
        0x83, 0xC4, static_cast<std::uint8_t>(4 * n),  // add esp, 4n
        0x5E,                                    // pop esi
        0xC3,                                    // ret
    };
    std::memcpy(&b[t.start], code, sizeof code);
    put32(b, t.start + 19, kActivesimBase + kSlotsRva + 4u * t.slot);
}

// Export directory: the thunks and the slots, names in ascending order.
void writeExports(Bytes& b) {
    struct Entry {
        const char* name;
        std::uint32_t rva;
    };
    const Entry entries[] = {{"sim_slots", kSlotsRva},
                             {"sim_stretch", kThunks[2].start},
                             {"sim_text", kThunks[1].start},
                             {"sim_ticker_bitmap", kThunks[0].start}};
    constexpr std::uint32_t n = 4;
    const std::uint32_t functions = kExportRva + 40, namePointers = functions + 4 * n, ordinals = namePointers + 4 * n;
    std::uint32_t text = ordinals + 2 * n;
    const std::uint32_t dllName = text;
    std::memcpy(&b[text], "activesim.dll", 14);
    text += 14;
    put32(b, kExportRva + 12, dllName);
    put32(b, kExportRva + 16, 1);  // ordinal base
    put32(b, kExportRva + 20, n);
    put32(b, kExportRva + 24, n);
    put32(b, kExportRva + 28, functions);
    put32(b, kExportRva + 32, namePointers);
    put32(b, kExportRva + 36, ordinals);
    for (std::uint32_t i = 0; i < n; ++i) {
        put32(b, functions + 4 * i, entries[i].rva);
        put32(b, namePointers + 4 * i, text);
        put16(b, ordinals + 2 * i, static_cast<std::uint16_t>(i));
        const std::size_t len = std::strlen(entries[i].name) + 1;
        std::memcpy(&b[text], entries[i].name, len);
        text += static_cast<std::uint32_t>(len);
    }
    put32(b, 0x98 + 96, kExportRva);
    put32(b, 0x98 + 100, text - kExportRva);
}

// Base relocations of the three slot addresses, one block per page.
void writeRelocations(Bytes& b) {
    std::uint32_t at = kRelocRva;
    std::uint32_t i = 0;
    const std::uint32_t sites[] = {kThunks[0].start + 19, kThunks[1].start + 19, kThunks[2].start + 19};
    while (i < 3) {
        const std::uint32_t page = sites[i] & ~0xFFFu;
        std::uint32_t count = 0;
        while (i + count < 3 && (sites[i + count] & ~0xFFFu) == page) ++count;
        const std::uint32_t padded = (count + 1) & ~1u;  // blocks are 32-bit aligned
        put32(b, at, page);
        put32(b, at + 4, 8 + 2 * padded);
        for (std::uint32_t k = 0; k < count; ++k)
            put16(b, at + 8 + 2 * k, static_cast<std::uint16_t>(0x3000 | (sites[i + k] & 0xFFF)));
        at += 8 + 2 * padded;
        i += count;
    }
    put32(b, 0x98 + 5 * 8 + 96, kRelocRva);
    put32(b, 0x98 + 5 * 8 + 100, at - kRelocRva);
}

// The label fonts the module's label texts name (the fourth argument of their sgl_DrawText
// calls): team labels (selectors 0x406AC and 0x40783) in 8 x 12 cells, name labels
// (0x4AC5A) in the larger 8 x 14 cells; the stand-in renderer draws them glyph by glyph.
struct LabelFont {
    std::uint32_t at;
    std::uint8_t height, ink;
};
constexpr LabelFont kLabelFonts[] = {{0x406AC, 12, 10}, {0x40783, 12, 10}, {0x4AC5A, 14, 12}};

void writeLabelFonts(Bytes& b) {
    for (const LabelFont& f : kLabelFonts) {
        const std::uint8_t d[8] = {'G', 'L', 'Y', 'F', 8, f.height, f.ink, 0};
        std::memcpy(&b[f.at], d, sizeof d);
    }
}

}  // namespace

Bytes activesimImage(std::uint64_t seed) {
    Bytes b(kActivesimSize, 0);
    Random(seed, "activesim").fill(&b[kSectionRva], kActivesimSize - kSectionRva);
    // Headers: DOS stub pointing at the PE header, one section mapped at its file offset.
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, 0x80);
    std::memcpy(&b[0x80], "PE\0\0", 4);
    put16(b, 0x84, 0x14C);   // i386
    put16(b, 0x86, 1);       // one section
    put16(b, 0x94, 0xE0);    // optional header size
    put16(b, 0x96, 0x2102);  // executable, 32-bit, DLL
    const std::size_t o = 0x98;
    put16(b, o, 0x10B);
    put32(b, o + 4, static_cast<std::uint32_t>(kActivesimSize - kSectionRva));  // size of code
    put32(b, o + 16, kEntryRva);
    put32(b, o + 20, kSectionRva);
    put32(b, o + 24, kSectionRva);
    put32(b, o + 28, kActivesimBase);
    put32(b, o + 32, 0x1000);  // section alignment
    put32(b, o + 36, 0x1000);  // file alignment
    put16(b, o + 40, 4);       // operating system 4.0
    put16(b, o + 48, 4);       // subsystem 4.0
    put32(b, o + 56, static_cast<std::uint32_t>(kActivesimSize));  // size of image
    put32(b, o + 60, kSectionRva);                                   // size of headers
    put16(b, o + 68, 2);        // Windows GUI
    put16(b, o + 70, 0x0040);   // may be relocated
    put32(b, o + 72, 0x100000);
    put32(b, o + 76, 0x1000);
    put32(b, o + 80, 0x100000);
    put32(b, o + 84, 0x1000);
    put32(b, o + 92, 16);
    const std::size_t s = o + 0xE0;
    std::memcpy(&b[s], ".text\0\0\0", 8);
    put32(b, s + 8, static_cast<std::uint32_t>(kActivesimSize - kSectionRva));
    put32(b, s + 12, kSectionRva);
    put32(b, s + 16, static_cast<std::uint32_t>(kActivesimSize - kSectionRva));
    put32(b, s + 20, kSectionRva);
    put32(b, s + 36, 0xE0000060u);  // code, data, executable, readable, writable

    // DllMain: return TRUE.
    const std::uint8_t entry[] = {0xB8, 1, 0, 0, 0, 0xC2, 0x0C, 0x00};
    std::memcpy(&b[kEntryRva], entry, sizeof entry);
    std::memset(&b[kSlotsRva], 0, 12);
    std::memset(&b[kExportRva], 0, 0x2000);
    for (const Thunk& t : kThunks) writeThunk(b, t);
    writeExports(b);
    writeRelocations(b);
    writeLabelFonts(b);
    return b;
}

Bytes activesimOneByteTwin(const Bytes& module) {
    Bytes twin = module;
    twin[kTwinByte] ^= 0x01;
    return twin;
}

Bytes activesimLongTwin(const Bytes& module) {
    Bytes twin = module;
    twin.push_back(0);
    return twin;
}

std::string matchModuleTable(const Bytes& module, const std::string& header) {
    const std::uint32_t crc =
        static_cast<std::uint32_t>(libdeflate_crc32(0, module.data(), module.size()));
    char crcText[16];
    std::snprintf(crcText, sizeof crcText, "%08x", crc);
    std::ostringstream t;
    t << header
      << "# The supported build of the match library activesim.dll and the calls of it the shim\n"
         "# recognises. Offsets are hex, from the loaded module's base.\n"
         "# key\tvalue\n"
      << "size\t" << module.size() << "\ncrc32\t" << crcText << '\n'
      << "# Code sequences of 12 bytes compared with the file: 8 bytes equal, then a 32-bit\n"
         "# address relocated by (base - relocated_from).\n";
    for (const Thunk& th : kThunks) {
        char line[32];
        std::snprintf(line, sizeof line, "code\t%X\n", th.start + 11);
        t << line;
    }
    t << "relocated_from\t10000000\n"
         "# Drawing calls: export, return offset, argument (1-based), first and last value offset,\n"
         "# effect (panel, display_2, display_3, label_4, label_5, label_6, ticker).\n"
         "call\tsgl_DrawBitmapRect\t93BC8\t8\t3E931\t3E931\tpanel\n"
         "call\tsgl_StretchBitmapRect\t94114\t10\t40708\t40708\tdisplay_3\n"
         "call\tsgl_StretchBitmapRect\t94114\t10\t40627\t40627\tdisplay_2\n"
         "call\tsgl_DrawText\t93C3F\t4\t3E600\t3E90F\tticker\n"
         "call\tsgl_DrawText\t93C3F\t4\t406AC\t406AC\tlabel_4\n"
         "call\tsgl_DrawText\t93C3F\t4\t4AC5A\t4AC5A\tlabel_6\n"
         "call\tsgl_DrawText\t93C3F\t4\t40783\t40783\tlabel_5\n"
         "# Ticker lines by the fourth argument's offset: clear, start (line 0), score (line 1 and\n"
         "# the score layout), or a line number.\n"
         "line\t3E67D\tclear\nline\t3E723\tclear\nline\t3E75F\tclear\nline\t3E786\tstart\nline\t3E7B8\tscore\n"
         "line\t3E885\t1\nline\t3E7DD\t2\nline\t3E8A6\t2\nline\t3E802\t3\nline\t3E8C7\t3\n";
    return t.str();
}

}  // namespace testworld
