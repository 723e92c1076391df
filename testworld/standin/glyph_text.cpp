/*
 * Recognises an 8-byte font description in memory and draws text with it, one bitmap per
 * character. Each character's surface comes from a table of fonts that is filled on first use and
 * never emptied here. The surface is then set as the shared blit source and the destination's
 * bitmap routine is called.
 */
#include "testworld/standin/glyph_text.h"

#include "testworld/standin/surfaces.h"

#include <windows.h>

#include <cstring>

namespace {

constexpr unsigned font_slots = 4;
struct font_glyphs {
    standin_glyph_font font;
    standin_surface* glyph[256];
};
font_glyphs* fonts[font_slots];

std::uint32_t addr(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The ink of a character: the cell less its last column and its first row, down to the
// ink's height; a space has none.
standin_surface* make_glyph(const standin_glyph_font& f, unsigned char c) {
    standin_surface* s = standin_new_surface(static_cast<int>(f.width), static_cast<int>(f.height), standin_glyph_flags);
    if (!s || c == ' ') return s;
    auto* px = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(s->pixels));
    const std::uint32_t ink = 0xFFFFFFFFu;
    // Width 8, height 12 and ink 9 fill rows 1 to 9 and columns 0 to 6, four bytes a pixel.
    for (unsigned y = 1; y <= f.ink && y < f.height; ++y)
        for (unsigned x = 0; x + 1 < f.width; ++x) std::memcpy(px + y * s->pitch + 4 * x, &ink, 4);
    return s;
}

standin_surface* glyph(const standin_glyph_font& f, unsigned char c) {
    font_glyphs* g = nullptr;
    for (font_glyphs* h : fonts)
        if (h && h->font.width == f.width && h->font.height == f.height && h->font.ink == f.ink) g = h;
    if (!g) {
        for (font_glyphs*& h : fonts)
            if (!h) {
                h = new font_glyphs{f, {}};
                g = h;
                break;
            }
        // All slots hold other fonts: a fifth distinct one gets no glyphs, and its text fails.
        if (!g) return nullptr;
    }
    // A failed creation leaves the entry null, so the next request tries again.
    if (!g->glyph[c]) g->glyph[c] = make_glyph(f, c);
    return g->glyph[c];
}

}  // namespace

bool standin_glyph_font_at(std::uint32_t address, standin_glyph_font* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(address));
    MEMORY_BASIC_INFORMATION m;
    // All 8 bytes must lie in one committed, accessible region, or the reads below could fault.
    if (!p || !VirtualQuery(p, &m, sizeof m) || m.State != MEM_COMMIT || (m.Protect & (PAGE_NOACCESS | PAGE_GUARD)) ||
        p + 8 > static_cast<const unsigned char*>(m.BaseAddress) + m.RegionSize)
        return false;
    if (std::memcmp(p, "GLYF", 4) != 0 || p[4] != 8 || p[5] < 4 || p[5] > 32 || p[6] >= p[5] || p[7] != 0) return false;
    *out = standin_glyph_font{p[4], p[5], p[6]};
    return true;
}

bool standin_glyph_text(std::uint32_t destination, std::int32_t x, std::int32_t y, const char* text, std::size_t n,
                        const standin_glyph_font& font) {
    const std::uint32_t source = standin_state(0x82C40);
    bool ok = true;
    for (std::size_t i = 0; i < n; ++i) {
        // The cast keeps codes above 127 as indexes 128 to 255 instead of negative ones.
        standin_surface* g = glyph(font, static_cast<unsigned char>(text[i]));
        if (!g) {
            ok = false;
            break;
        }
        standin_state(0x82C40) = addr(g);
        const std::uint32_t a[2] = {static_cast<std::uint32_t>(x + static_cast<std::int32_t>(font.width * i)),
                                    static_cast<std::uint32_t>(y)};
        standin_method(destination, slot_bitmap, 2, a, 2);
    }
    // Reached after a failed glyph too, so the saved source is put back on both paths.
    standin_state(0x82C40) = source;
    return ok;
}
