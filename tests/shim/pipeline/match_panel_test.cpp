// The match panel's Win32 side under Wine: the world's activesim.dll loaded into this process
// is recognised at the next 3D scene and its ticker texts are taken from the game's stack by
// call site, read no further than their slot even at the edge of readable memory; the
// panel's labels shrink to fit or fail, a failure leaves no panel; the composition touches
// only the panel's rectangle.
#include "shim/pipeline/match_panel.h"

#include "shim/core/export_table.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using u32 = std::uint32_t;

u32 addr(const void* p) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)); }

// The world's module under its own name, loaded once for this process.
HMODULE module() {
    static HMODULE m = [] {
        const fs::path dir = fs::temp_directory_path() / ("r3-match-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(dir);
        fs::copy_file(r3test::binaryDir() / "world" / "parts" / "activesim", dir / "activesim.dll",
                      fs::copy_options::overwrite_existing);
        return LoadLibraryW((dir / "activesim.dll").c_str());
    }();
    return m;
}

unsigned index_of(const char* name) { return static_cast<unsigned>(export_index(name)); }

// The stack of a renderer call from the module's text call site.
void draw_text(u32 base, const char* text, u32 selector) {
    const u32 frame[5] = {base + 0x93C3F, 72, 360, addr(text), base + selector};
    match_observe(index_of("sgl_DrawText"), frame);
}

std::u16string line(unsigned i) {
    const TickerText& tv = match_ticker();
    return std::u16string(tv.line[i], ticker_length(tv.line[i]));
}

TEST(MatchObserve, TakesTextsOfTheRecognisedModuleBoundedAtTheEdgeOfMemory) {
    // A 3D scene before the module is loaded; the module is then loaded as the game loads it
    // for a match, and recognised at the next scene (the loader's notice of a new library).
    match_clear_text();
    match_observe(index_of("sgl_Begin3D"), nullptr);
    HMODULE m = module();
    ASSERT_NE(m, nullptr);
    const u32 base = addr(m);
    // Until that scene nothing is recognised: the text is not taken.
    draw_text(base, "Tor f\xFCr Bayern", 0x3E786);
    EXPECT_EQ(line(0), u"");
    match_observe(index_of("sgl_Begin3D"), nullptr);
    draw_text(base, "Tor f\xFCr Bayern   ", 0x3E786);
    EXPECT_EQ(line(0), u"Tor für Bayern");
    EXPECT_TRUE(match_ticker().capturing);
    // The same text from another call site, or with a selector outside the module's ranges,
    // is not the ticker's.
    const u32 other[5] = {base + 0x93C40, 72, 360, addr("Elber"), base + 0x3E885};
    match_observe(index_of("sgl_DrawText"), other);
    draw_text(base, "Elber", 0x3E910);
    EXPECT_EQ(line(1), u"");
    draw_text(base, "Elber (23.)", 0x3E885);
    EXPECT_EQ(line(1), u"Elber (23.)");

    // Texts that end at the last byte before an inaccessible page: 191 characters and the
    // terminator are read whole; 192 characters without one end the capture, and neither
    // read touches the page after.
    char* pages = static_cast<char*>(VirtualAlloc(nullptr, 0x2000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + 0x1000, 0x1000, PAGE_NOACCESS, &old));
    char* fits = pages + 0x1000 - 192;
    std::memset(fits, 'a', 191);
    fits[191] = 0;
    draw_text(base, fits, 0x3E7DD);
    EXPECT_EQ(ticker_length(match_ticker().line[2]), 191u);
    EXPECT_TRUE(match_ticker().capturing);
    char* unterminated = pages + 0x1000 - 192;
    std::memset(unterminated, 'b', 192);
    draw_text(base, unterminated, 0x3E802);
    EXPECT_FALSE(match_ticker().capturing);
    EXPECT_EQ(line(3), u"");
    // A text running into the inaccessible page before its end: read up to the page, no end
    // found there, the capture ends.
    draw_text(base, "Halbzeit", 0x3E786);
    ASSERT_TRUE(match_ticker().capturing);
    char* short_of = pages + 0x1000 - 40;
    std::memset(short_of, 'c', 40);
    draw_text(base, short_of, 0x3E885);
    EXPECT_FALSE(match_ticker().capturing);
    VirtualFree(pages, 0, MEM_RELEASE);

    // The ticker bitmap's call site marks the call; another argument does not.
    u32 bitmap[9] = {base + 0x93BC8, 1, 64, 352, 0, 0, 0, 0, base + 0x3E931};
    match_observe(index_of("sgl_DrawBitmapRect"), bitmap);
    EXPECT_EQ(match_draw_code(), 1u);
    bitmap[8] = base + 0x3E930;
    match_observe(index_of("sgl_DrawBitmapRect"), bitmap);
    EXPECT_EQ(match_draw_code(), 0u);
    match_clear_text();
}

struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    u32* bits = nullptr;
    Dib(int w, int h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<u32*>(p);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        SetBkMode(dc, TRANSPARENT);
    }
    ~Dib() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

TEST(TvLabel, ShrinksToFitOrFails) {
    Dib dib(400, 80);
    ASSERT_NE(dib.bits, nullptr);
    EXPECT_TRUE(tv_label(u"", dib.dc, 0, 0, 10, 10, 24, RGB(255, 255, 255), true, DT_LEFT));
    // Too wide at 55 but not at a smaller size: drawn, white pixels inside its rectangle only.
    EXPECT_TRUE(tv_label(u"Tor für Bayern München", dib.dc, 10, 10, 300, 60, 55, RGB(255, 255, 255), true, DT_LEFT));
    GdiFlush();
    int inside = 0, outside = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 400; ++x)
            if ((dib.bits[y * 400 + x] & 0xFFFFFF) != 0) (x >= 10 && x < 310 && y >= 10 && y < 70 ? inside : outside)++;
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    // Wider than the box at every size down to 20: fails.
    std::u16string wide(120, u'W');
    EXPECT_FALSE(tv_label(wide.c_str(), dib.dc, 0, 0, 300, 60, 41, RGB(255, 255, 255), false, DT_LEFT));
    // Taller than the box at every size: fails.
    EXPECT_FALSE(tv_label(u"x", dib.dc, 0, 0, 300, 10, 40, RGB(255, 255, 255), false, DT_LEFT));
}

// A ticker with its own serial: the panel's cache is keyed by it.
TickerText ticker(const char16_t* line0, u32 serial) {
    TickerText tv;
    std::memcpy(tv.line[0], line0, (std::char_traits<char16_t>::length(line0) + 1) * 2);
    tv.capturing = true;
    tv.serial = serial;
    return tv;
}

TEST(MatchCompose, OnlyThePanelsRectangle) {
    const MatchPanel panel = match_place_panel(640, 480, 64, 352, 512, 128);
    ASSERT_EQ(panel.width, 616);
    std::vector<u32> pixels(640 * 480, 0xFF1E6E2Du);
    NativePicture picture{pixels.data(), 640 * 480, 640, 480};
    match_set_for_test(ticker(u"Tor für Bayern", 1007), panel);
    match_compose(picture);
    int changed_inside = 0, changed_outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool in = x >= panel.x && x < panel.x + panel.width && y >= panel.y;
            if (pixels[y * 640 + x] != 0xFF1E6E2Du) (in ? changed_inside : changed_outside)++;
        }
    EXPECT_EQ(changed_outside, 0);
    EXPECT_GT(changed_inside, 616 * 154 * 9 / 10);
    // The green accent of a goal in the top stripe, alpha opaque.
    EXPECT_EQ(pixels[(panel.y + 1) * 640 + 320], 0xFF42F2B2u);

    // A picture of another size than the one the panel was placed for: left as it is.
    std::vector<u32> other(800 * 600, 0xFF000000u);
    NativePicture wider{other.data(), 800 * 600, 800, 600};
    match_compose(wider);
    for (u32 p : other) ASSERT_EQ(p, 0xFF000000u);
    match_clear_text();
}

TEST(MatchCompose, ALabelThatFitsNowhereLeavesNoPanel) {
    // Line 0 of 191 characters cannot fit the first line's box at any size: no panel for
    // this ticker, its capture ends, the native picture stays as the game drew it.
    std::u16string longest(191, u'W');
    const MatchPanel panel = match_place_panel(640, 480, 64, 352, 512, 128);
    std::vector<u32> pixels(640 * 480, 0xFF1E6E2Du);
    NativePicture picture{pixels.data(), 640 * 480, 640, 480};
    match_set_for_test(ticker(longest.c_str(), 2007), panel);
    match_compose(picture);
    EXPECT_FALSE(match_ticker().capturing);
    for (u32 p : pixels) ASSERT_EQ(p, 0xFF1E6E2Du);
    match_clear_text();
}

}  // namespace
