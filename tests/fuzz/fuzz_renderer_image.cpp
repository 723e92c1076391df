// Fuzz target of the attachment's checks of the real renderer's image: the image checks over
// the module's first page (the input's first 4096 bytes, padded with zeros) at a base the
// input chooses, and the routine and slot checks of the build data's patch table over a
// module made from the input, with the table's code bytes and slot values planted except
// where the input's flags leave them to chance. A refused row is always one left to chance
// (or lying outside the module); with everything planted the checks pass.
#include "shim/pipeline/sgl_layout.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

void check(bool c) {
    if (!c) std::abort();
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct Page {
    std::uint32_t base = 0;
};

// The header is readable only inside the first page: beyond it the check would read the
// host's own memory at that address.
bool headerReadable(std::uint32_t address, std::size_t size, void* context) {
    const auto* page = static_cast<const Page*>(context);
    const std::uint64_t offset = std::uint64_t(address) - page->base;
    return address >= page->base && offset + size <= 4096;
}

struct Module : SglMemory {
    std::uint32_t base = 0, size = 0;
    const std::uint8_t* fill = nullptr;
    std::size_t fillSize = 0;
    std::map<std::uint32_t, std::uint8_t> planted;  // module offset -> byte
    bool read(std::uint32_t address, void* out, std::size_t n) const override {
        const std::uint32_t offset = address - base;
        if (address < base || offset > size || n > size - offset) return false;
        auto* o = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < n; ++i) {
            const auto p = planted.find(offset + static_cast<std::uint32_t>(i));
            o[i] = p != planted.end() ? p->second : (fillSize ? fill[(offset + i) % fillSize] : 0);
        }
        return true;
    }
    void plant(std::uint32_t offset, std::uint32_t value) {
        for (unsigned i = 0; i < 4; ++i) planted[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
};

void image(const std::uint8_t* data, std::size_t size, std::uint32_t base, std::uint32_t minimum) {
    std::vector<std::uint8_t> first(4096, 0);
    std::memcpy(first.data(), data, size < 4096 ? size : 4096);
    Page page{base};
    const SglImageFacts facts{base, first.data(), headerReadable, &page};
    const std::uint32_t code = sgl_check_image(facts, minimum);
    check(code == attach_ok || code == attach_bad_image);
    if (code == attach_ok) {
        const std::uint32_t lfanew = le32(first.data() + 0x3C);
        check(first[0] == 'M' && first[1] == 'Z' && lfanew <= 4096 - 248);
        check(le32(first.data() + lfanew) == 0x00004550u && le32(first.data() + lfanew + 80) >= minimum);
    }
}

void routines(const std::uint8_t* data, std::size_t size, const std::uint8_t* t, std::uint32_t base) {
    static SglLayout layout;
    static const bool loaded = sgl_layout_load(&layout);
    if (!loaded) return;
    const std::uint32_t codeChance = t[5] | t[6] << 8, slotChance = t[7] | t[8] << 8;
    Module m;
    m.base = base;
    m.size = layout.image_size_min + (t[9] | t[10] << 8);
    if (t[11] & 1) m.size = t[11] << 12;  // a module too small for some rows
    m.fill = data;
    m.fillSize = size;
    for (unsigned i = 0; i < sgl_patch_rows; ++i) {
        const SglPatchRow& row = layout.rows[i];
        if (!(codeChance >> i & 1)) {
            m.plant(row.routine, row.code[0]);
            m.plant(row.routine + 4, row.code[1]);
        }
        if (!(slotChance >> i & 1))
            for (unsigned s = 0; s < row.slot_count; ++s) m.plant(row.slots[s], base + row.routine);
    }
    const std::uint32_t code = sgl_check_routines(layout, base, m);
    auto inside = [&](std::uint32_t offset, std::uint32_t n) { return offset <= m.size && n <= m.size - offset; };
    if (code == attach_ok) return;
    check((code >= attach_code_differs && code < attach_code_differs + sgl_patch_rows) ||
          (code >= attach_slot_differs && code < attach_slot_differs + sgl_patch_rows));
    const bool slotRow = code >= attach_slot_differs;
    const unsigned i = code - (slotRow ? attach_slot_differs : attach_code_differs);
    const SglPatchRow& row = layout.rows[i];
    if (!slotRow) {
        check((codeChance >> i & 1) || !inside(row.routine, 8) || std::uint64_t(base) + row.routine > 0xFFFFFFF7u);
    } else {
        bool outside = false;
        for (unsigned s = 0; s < row.slot_count; ++s)
            outside |= !inside(row.slots[s], 4) || std::uint64_t(base) + row.slots[s] > 0xFFFFFFFCu;
        check((slotChance >> i & 1) || outside);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The module's bytes, then 12 bytes that steer the checks: the base (64 KiB aligned
    // like a loaded module, anywhere in the 32-bit space), the least image size in pages
    // beyond the first, the rows whose code bytes and slots are left to chance, the module's
    // size beyond the table's least, and a flag and page count for a module too small.
    if (size < 12) return 0;
    const std::uint8_t* t = data + size - 12;
    size -= 12;
    const std::uint32_t base = le32(t) & 0xFFFF0000u;
    image(data, size, base, 0x1000 + (std::uint32_t(t[4]) << 12));
    routines(data, size, t, base);
    return 0;
}
