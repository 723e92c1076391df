#pragma once
// A small 32-bit module image of the tests' own: headers, an import table for "ddraw.dll"
// and "user32.dll" with name thunks and address slots at chosen offsets, and the two
// six-byte calls through the GetClientRect slot where the supported renderer has them.
// Platform-free bytes; the Wine tests copy them into executable memory and fill the slots.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace r3test {

struct FakeImport {
    std::string name;         // empty: by ordinal
    std::uint16_t ordinal = 1;
};

struct FakeModuleLayout {
    std::uint32_t image_size = 0x60000;
    std::string ddraw_name = "DDRAW.dll";
    std::vector<FakeImport> ddraw = {{"DirectDrawCreate"}, {"DirectDrawEnumerateA"}};
    std::vector<FakeImport> user32 = {{"MessageBoxA"}, {"MessageBoxW"}, {"GetWindowRect"}, {"GetClientRect"}};
    std::uint32_t user32_slots = 0x5A598;  // GetClientRect lands at 0x5A5A4
    std::uint32_t ddraw_slots = 0x1200;
    // Where the calls through the GetClientRect slot sit, and the slot they name.
    std::uint32_t call_sites[2] = {0x29CF8, 0x2EF6C};
    std::uint32_t called_slot = 0x5A5A4;
};

constexpr std::uint32_t kFakeImportDirectory = 0x1000;

inline void fakePut32(std::vector<std::uint8_t>& b, std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The image as it lies in memory, for a module loaded at `base` (the call instructions
// hold absolute slot addresses). Address slots hold 0 until the caller fills them.
inline std::vector<std::uint8_t> fakeModule(const FakeModuleLayout& l, std::uint32_t base) {
    std::vector<std::uint8_t> b(l.image_size, 0);
    b[0] = 'M', b[1] = 'Z';
    fakePut32(b, 0x3C, 0x80);
    std::memcpy(&b[0x80], "PE\0\0", 4);
    b[0x84] = 0x4C, b[0x85] = 0x01;  // i386
    b[0x94] = 0xE0;                  // size of the optional header
    const std::uint32_t opt = 0x98;
    b[opt] = 0x0B, b[opt + 1] = 0x01;
    fakePut32(b, opt + 56, l.image_size);
    fakePut32(b, opt + 92, 16);
    fakePut32(b, opt + 104, kFakeImportDirectory);
    fakePut32(b, opt + 108, 3 * 20);

    std::uint32_t names = 0x1400;  // hint/name entries and library names
    auto text = [&](const std::string& s) {
        const std::uint32_t at = names;
        std::memcpy(&b[at], s.data(), s.size());
        names += static_cast<std::uint32_t>(s.size()) + 1;
        names = (names + 1) & ~1u;
        return at;
    };
    auto library = [&](std::uint32_t descriptor, const std::string& name, const std::vector<FakeImport>& imports,
                       std::uint32_t thunks, std::uint32_t slots) {
        fakePut32(b, descriptor, thunks);
        fakePut32(b, descriptor + 12, text(name));
        fakePut32(b, descriptor + 16, slots);
        for (std::size_t i = 0; i < imports.size(); ++i) {
            std::uint32_t thunk = 0x80000000u | imports[i].ordinal;
            if (!imports[i].name.empty()) {
                thunk = names;
                names += 2;  // hint
                text(imports[i].name);
            }
            fakePut32(b, thunks + 4 * static_cast<std::uint32_t>(i), thunk);
        }
    };
    std::uint32_t d = kFakeImportDirectory;
    if (!l.ddraw.empty()) library(d, l.ddraw_name, l.ddraw, 0x1100, l.ddraw_slots), d += 20;
    if (!l.user32.empty()) library(d, "user32.dll", l.user32, 0x1180, l.user32_slots), d += 20;
    for (std::uint32_t site : l.call_sites) {
        b[site] = 0xFF, b[site + 1] = 0x15;
        fakePut32(b, site + 2, base + l.called_slot);
    }
    return b;
}

}  // namespace r3test
