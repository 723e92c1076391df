// The import walk over a module image in memory, and the texts of the observation lines.
#include "shim/diag/ddraw_observe_core.h"

#include "tests/shim/diag/fake_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The returned reader refers to the image without copying it, so the image must outlive the
// reader. The offset is tested before the subtraction, which keeps image.size() - rva from
// wrapping, and no sum rva + n is formed that could overflow.
ddraw_module_reader readerOf(const std::vector<std::uint8_t>& image) {
    return [&image](std::uint32_t rva, void* out, std::size_t n) {
        if (rva > image.size() || n > image.size() - rva) return false;
        std::memcpy(out, image.data() + rva, n);
        return true;
    };
}

std::string listed(const ddraw_import_scan& s) {
    std::string out;
    for (const ddraw_import& i : s.imports)
        out += i.library + ":" + (i.function.empty() ? "#" : i.function) + "@" + std::to_string(i.slot_rva) + " ";
    return out;
}

}  // namespace

TEST(DDrawObserveCore, ImportWalkFindsNamedSlotsOfBothLibraries) {
    r3test::FakeModuleLayout l;
    l.ddraw = {{"DirectDrawCreate"}, {"", 7}, {"DirectDrawEnumerateA"}};
    std::vector<std::uint8_t> image = r3test::fakeModule(l, 0x10000000);
    ddraw_import_scan s;
    ASSERT_TRUE(ddraw_scan_imports(readerOf(image), s));
    EXPECT_EQ(s.image_size, 0x60000u);
    // The count includes the import by ordinal, which has no name and shows up as "#" in the
    // listing.
    EXPECT_EQ(s.ddraw_imports, 3u);
    // Slots are four bytes apart in import order: 4608 is 0x1200, and the ordinal entry still
    // takes up 4612.
    EXPECT_EQ(listed(s), "DDRAW.dll:DirectDrawCreate@4608 DDRAW.dll:#@4612 DDRAW.dll:DirectDrawEnumerateA@4616 "
                         "user32.dll:MessageBoxA@370072 user32.dll:MessageBoxW@370076 "
                         "user32.dll:GetWindowRect@370080 user32.dll:GetClientRect@370084 ");
    EXPECT_EQ(0x5A5A4u, 370084u);
}

TEST(DDrawObserveCore, ImportWalkRefusesHeadersAndSkipsWhatItCannotUse) {
    const r3test::FakeModuleLayout base;
    const std::vector<std::uint8_t> good = r3test::fakeModule(base, 0);
    struct Case {
        const char* what;
        std::uint32_t at;
        std::uint32_t value;
        bool ok;
    };
    // Each row damages one header field of a good image. The import directory is the second data
    // directory, so a count of one leaves it out, and 19 bytes is one short of a single 20-byte
    // import descriptor.
    const Case cases[] = {
        {"no MZ", 0, 0x5A4E, false},
        {"header offset 0x100001", 0x3C, 0x100001, false},
        {"no PE signature", 0x80, 0x4551, false},
        {"64-bit optional header", 0x98, 0x20B, false},
        {"one data directory", 0x98 + 92, 1, false},
        {"import directory past the image", 0x98 + 104, 0x60000, false},
        {"import directory of 19 bytes", 0x98 + 108, 19, false},
        {"import directory running out of the image", 0x98 + 108, 0x5F001, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> image = good;
        // These two fields are 16 bits wide. A 32-bit write would also overwrite the bytes after
        // them, and the scan might then fail for another reason than the one named.
        if (c.at == 0 || c.at == 0x98) {
            image[c.at] = static_cast<std::uint8_t>(c.value), image[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
        } else {
            r3test::fakePut32(image, c.at, c.value);
        }
        ddraw_import_scan s;
        EXPECT_EQ(ddraw_scan_imports(readerOf(image), s), c.ok) << c.what;
    }

    // A name of 128 characters is not read; other libraries are not listed; the walk stops
    // at a descriptor without thunks.
    r3test::FakeModuleLayout l;
    // The two names straddle the limit. Under a foreign library name neither is listed, leaving
    // the four user32 imports; under DDraw.DLL, matched without regard to case, both are counted
    // but just the 127-character one is listed, giving 1 + 4 = 5.
    l.ddraw = {{std::string(128, 'x')}, {std::string(127, 'y')}};
    l.ddraw_name = "d3dim.dll";
    ddraw_import_scan s;
    ASSERT_TRUE(ddraw_scan_imports(readerOf(r3test::fakeModule(l, 0)), s));
    EXPECT_EQ(s.ddraw_imports, 0u);
    EXPECT_EQ(s.imports.size(), 4u);
    l.ddraw_name = "DDraw.DLL";
    ASSERT_TRUE(ddraw_scan_imports(readerOf(r3test::fakeModule(l, 0)), s));
    EXPECT_EQ(s.ddraw_imports, 2u);
    ASSERT_EQ(s.imports.size(), 5u);
    EXPECT_EQ(s.imports[0].function, std::string(127, 'y'));
    std::vector<std::uint8_t> cut = r3test::fakeModule(base, 0);
    r3test::fakePut32(cut, r3test::kFakeImportDirectory, 0);  // first descriptor: no name thunks
    // The scan still succeeds, with an empty list: the user32 descriptor behind the cleared one is
    // not reached, and results of the previous scan in s are dropped.
    ASSERT_TRUE(ddraw_scan_imports(readerOf(cut), s));
    EXPECT_TRUE(s.imports.empty());
}

TEST(DDrawObserveCore, TextsOfTheLines) {
    const std::uint8_t dd7[16] = {0xC0, 0x5E, 0xE6, 0x15, 0x9C, 0x3B, 0xD2, 0x11,
                                  0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B};
    // The first three GUID fields are stored low byte first, so C0 5E E6 15 reads 15e65ec0, while
    // the last eight bytes keep their order.
    EXPECT_EQ(ddraw_guid_text(dd7), "15e65ec0-3b9c-11d2-b92f-00609797ea5b");
    EXPECT_EQ(ddraw_interface_of(dd7), ddraw_interface::ddraw7);
    EXPECT_STREQ(ddraw_interface_family(ddraw_interface::ddraw7), "DDraw");
    const std::uint8_t d3d3[16] = {0x40, 0x32, 0x22, 0xBB, 0x2B, 0xE7, 0xD0, 0x11,
                                   0xA9, 0xB4, 0x00, 0xAA, 0x00, 0xC0, 0x99, 0x3E};
    EXPECT_EQ(ddraw_interface_of(d3d3), ddraw_interface::d3d3);
    EXPECT_STREQ(ddraw_interface_family(ddraw_interface::d3d3), "D3D3");
    const std::uint8_t hal[16] = {0xE0, 0x3D, 0xE6, 0x84, 0xAA, 0x46, 0xCF, 0x11,
                                  0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E};
    EXPECT_STREQ(ddraw_device_name(hal), "HAL");
    EXPECT_STREQ(ddraw_device_name(dd7), "other");
    EXPECT_EQ(ddraw_interface_of(hal), ddraw_interface::none);

    // Successes are logged up to call 4096, failures without that limit. Failure means a negative
    // result: -2147467262 is 0x80004002, whereas 1 is a success code and stays silent at call
    // 9999.
    for (auto [call, result, logs] : {std::tuple{1L, 0L, true}, {4096L, 0L, true}, {4097L, 0L, false},
                                      {4097L, -2147467262L, true}, {9999L, 1L, false}})
        EXPECT_EQ(ddraw_logs_result(call, result), logs) << call << " " << result;

    EXPECT_EQ(ddraw_message_text("Fehler:\r\n\tkein\x7f Ger\xc3\xa4t"), "Fehler:   kein  Ger\xc3\xa4t");
    // The last character occupies bytes 2047 and 2048, so a cut between them would leave invalid
    // UTF-8; the whole character is dropped instead.
    const std::string long_text = std::string(2047, 'a') + "\xc3\xa4";
    EXPECT_EQ(ddraw_message_text(long_text), std::string(2047, 'a'));  // never half a character

    std::uint32_t slot = 0, site = 0;
    ASSERT_TRUE(ddraw_layout_value("client_rect_slot", slot));
    ASSERT_TRUE(ddraw_layout_value("client_rect_call_site_1", site));
    EXPECT_EQ(slot, 0x5A5A4u);
    // The stored value lies six bytes past 0x2EF6C, which is the length of a call through a memory
    // slot: FF 15 and a four-byte address.
    EXPECT_EQ(site - 6, 0x2EF6Cu);
    // The operand is the absolute slot address, low byte first: module base 0x10000000 plus slot
    // 0x5A5A4.
    std::uint8_t call[6] = {0xFF, 0x15, 0xA4, 0xA5, 0x05, 0x10};
    EXPECT_TRUE(ddraw_is_call_through(call, 0x1005A5A4));
    EXPECT_FALSE(ddraw_is_call_through(call, 0x1005A5A8));
    call[1] = 0x25;  // jmp, not call
    EXPECT_FALSE(ddraw_is_call_through(call, 0x1005A5A4));
}
