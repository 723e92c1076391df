// The attachment's checks over a renderer image of the test's own making: every row's code
// and slots in place attaches; one word off anywhere names its row and stage.
#include "shim/pipeline/sgl_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Slot values are absolute addresses, so they are built from this base, while the layout's rows
// hold offsets from it.
constexpr std::uint32_t kBase = 0x10000000;

// Stands in for the loaded renderer: a zeroed buffer of 0xA2100 bytes, the same size ImageChecks
// passes as the minimum, that answers reads by address.
struct FakeImage final : SglMemory {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(0xA2100);
    std::uint32_t unreadable_from = 0xFFFFFFFF;  // addresses from here on cannot be read
    bool read(std::uint32_t address, void* out, std::size_t size) const override {
        // A read that crosses a limit fails whole and leaves out untouched. With unreadable_from
        // at kBase + 0x187A8, four bytes at kBase + 0x187A4 still succeed, eight do not.
        if (address < kBase || address + size > kBase + bytes.size() || address + size > unreadable_from) return false;
        std::memcpy(out, bytes.data() + (address - kBase), size);
        return true;
    }
    void put(std::uint32_t offset, std::uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }
};

SglLayout layout() {
    SglLayout l;
    EXPECT_TRUE(sgl_layout_load(&l));
    return l;
}

// Builds an image that passes. For row 2 the word 0x83EC8B55 goes to offset 0x187A4, and each of
// the row's slots holds 0x100187A4.
FakeImage supported(const SglLayout& l) {
    FakeImage image;
    for (const SglPatchRow& row : l.rows) {
        image.put(row.routine, row.code[0]);
        image.put(row.routine + 4, row.code[1]);
        for (unsigned s = 0; s < row.slot_count; ++s) image.put(row.slots[s], kBase + row.routine);
    }
    return image;
}

TEST(SglLayout, BuildDataHoldsTheFifteenRows) {
    const SglLayout l = layout();
    EXPECT_EQ(l.rows[2].routine, 0x187A4u);
    EXPECT_EQ(l.rows[2].code[0], 0x83EC8B55u);
    EXPECT_EQ(l.rows[3].slot_count, 8u);
    EXPECT_EQ(l.rows[14].slots[1], 0x681F0u);
    EXPECT_EQ(l.rows[14].hook, SglHook::hardware_clear);
    unsigned slots = 0;
    for (const SglPatchRow& row : l.rows) slots += row.slot_count;
    // The total notices a slot lost or added in the rows that are not spelled out above.
    EXPECT_EQ(slots, 58u);
}

// A result of 100 + row means differing code and 200 + row a differing slot, so row 3 gives 103 or
// 203. Each change starts from a fresh image, so that only one word is wrong at a time.
TEST(SglLayout, EveryRowAndStageIsNamed) {
    const SglLayout l = layout();
    EXPECT_EQ(sgl_check_routines(l, kBase, supported(l)), attach_ok);
    for (unsigned row = 0; row < sgl_patch_rows; ++row) {
        SCOPED_TRACE(row);
        const SglPatchRow& r = l.rows[row];
        for (unsigned word = 0; word < 2; ++word) {
            FakeImage image = supported(l);
            // Flips a bit in the word's highest byte (little-endian), so 0x83EC8B55 becomes
            // 0x82EC8B55; a comparison that stopped short of the last byte would miss it.
            image.bytes[r.routine + 4 * word + 3] ^= 0x01;
            EXPECT_EQ(sgl_check_routines(l, kBase, image), 100 + row);
        }
        for (unsigned s = 0; s < r.slot_count; ++s) {
            FakeImage image = supported(l);
            image.put(r.slots[s], kBase + r.routine + 0x10);
            EXPECT_EQ(sgl_check_routines(l, kBase, image), 200 + row);
        }
        // Unreadable code bytes count as differing code.
        FakeImage image = supported(l);
        image.unreadable_from = kBase + r.routine + 4;
        const std::uint32_t code = sgl_check_routines(l, kBase, image);
        // The limit also hides whatever lies at higher addresses, including code or slots of
        // earlier rows, so an earlier row may be the one reported.
        EXPECT_TRUE(code == 100 + row || (code >= 100 && code < 100 + row) || (code >= 200 && code < 200 + row))
            << code;
    }
    // The renderer loaded elsewhere: slots holding the supported base's addresses differ.
    EXPECT_EQ(sgl_check_routines(l, kBase + 0x10000, supported(l)), 100u);
}

// A first page with just the PE fields the cases vary. The image size sits at 0x80 + 24 + 56, the
// same place as the 0x80 + 80 used below.
struct Header {
    std::vector<unsigned char> page = std::vector<unsigned char>(4096);
    Header() {
        page[0] = 'M';
        page[1] = 'Z';
        set(0x3C, 0x80);
        set(0x80, 0x00004550);
        page[0x84] = 0x4C;
        page[0x85] = 0x01;
        set(0x80 + 24 + 56, 0xBD000);
    }
    void set(std::size_t at, std::uint32_t v) { std::memcpy(page.data() + at, &v, 4); }
};

// Ignores the range asked for and returns the flag behind context, which must point to a live
// bool.
bool readable(std::uint32_t, std::size_t, void* context) { return *static_cast<bool*>(context); }

// The minimum is inclusive: 0xA2100 attaches and 0xA20FF does not. In the address space case,
// 0x10000000 + 0xFFFFFF00 would wrap to 0x0FFFFF00 in 32 bits; in the 64 KiB case the header would
// be at 0x1010.
TEST(SglLayout, ImageChecks) {
    struct Case {
        const char* what;
        void (*change)(Header&);
        bool header_readable;
        std::uint32_t base;
        std::uint32_t expected;
    } cases[] = {
        {"supported", [](Header&) {}, true, kBase, attach_ok},
        {"image exactly the minimum", [](Header& h) { h.set(0x80 + 80, 0xA2100); }, true, kBase, attach_ok},
        {"image one byte smaller", [](Header& h) { h.set(0x80 + 80, 0xA20FF); }, true, kBase, attach_bad_image},
        {"no MZ", [](Header& h) { h.page[1] = 'X'; }, true, kBase, attach_bad_image},
        {"no PE signature", [](Header& h) { h.set(0x80, 0x00004551); }, true, kBase, attach_bad_image},
        {"other machine", [](Header& h) { h.page[0x84] = 0x64; h.page[0x85] = 0x86; }, true, kBase, attach_bad_image},
        {"header unreadable", [](Header&) {}, false, kBase, attach_bad_image},
        {"header past the address space", [](Header& h) { h.set(0x3C, 0xFFFFFF00); }, true, kBase, attach_bad_image},
        {"header below 64 KiB", [](Header& h) { h.set(0x3C, 0x10); }, true, 0x1000, attach_bad_image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header h;
        c.change(h);
        bool ok = c.header_readable;
        SglImageFacts f;
        f.base = c.base;
        f.first_page = h.page.data();
        f.header_readable = readable;
        f.context = &ok;
        EXPECT_EQ(sgl_check_image(f, 0xA2100), c.expected);
    }
}

}  // namespace
