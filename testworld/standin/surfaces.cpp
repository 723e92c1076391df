/*
 * Draws in software on surface records whose pixels have 1, 2 or 4 bytes. Callers first set the
 * drawing state (source, clip mode, clip rectangle, clipper, constant colour) as words at fixed
 * offsets from `image`, then issue a draw that reads them. standin_draw is the hub: it takes a
 * method row, an object address and raw argument words and picks the routine. With the supported
 * layout, standin_method, standin_blit and standin_lock_call reach code through method tables or
 * fixed call sites; without it they call standin_draw directly. standin_surfaces_init has to run
 * first, and since pointers are kept as 32-bit words, the process must be a 32-bit one.
 */
#include "testworld/standin/surfaces.h"

#include "testworld/standin/ddraw_surfaces.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Origin of the state words: the module itself with the layout, a separate zeroed block without
// it.
unsigned char* image = nullptr;
// The module's address in both cases, even when `image` points elsewhere; class words and call
// sites are base plus an offset.
std::uint32_t base = 0;
bool has_layout = false;

// In the clip mode, bit 0 turns on the clip rectangle and bit 1 the clipper; with both set a draw
// is limited to their intersection.
constexpr std::uint32_t off_source = 0x82C40, off_dest = 0x82C44, off_clip_mode = 0x82C64, off_clipper = 0x82C68,
                        off_clip_rect = 0x82C6C;

// Half-open: r and b lie just outside. A rectangle with r <= l or b <= t is empty.
struct clip_rect {
    std::int32_t l, t, r, b;
};

// The renderer's own clipper: reset, first, next, intersects through its method table.
struct standin_clipper {
    // Must stay the first member: callers find the method table through the object's first word.
    const void* const* vt;
    std::uint32_t count;
    // Index of the next rectangle to hand out. A clipper has just this one position, so two nested
    // walks over the same clipper disturb each other.
    std::uint32_t cursor;
    RECT rects[1024];
};
void __attribute__((thiscall)) clipper_reset(standin_clipper* c) { c->cursor = 0; }
// Rewinds and tells whether there is anything to walk; the first rectangle itself comes from
// clipper_next.
int __attribute__((thiscall)) clipper_first(standin_clipper* c) {
    c->cursor = 0;
    return c->count != 0;
}
// The result points into the clipper's own array, and null ends the walk.
const RECT* __attribute__((thiscall)) clipper_next(standin_clipper* c) {
    return c->cursor < c->count ? &c->rects[c->cursor++] : nullptr;
}
int __attribute__((thiscall)) clipper_intersects(standin_clipper* c) { return c->count != 0; }
// The order is part of the contract: the walks below call entry 0 to reset, 1 to begin and 2 to
// step.
const void* const clipper_vt[4] = {reinterpret_cast<const void*>(&clipper_reset),
                                   reinterpret_cast<const void*>(&clipper_first),
                                   reinterpret_cast<const void*>(&clipper_next),
                                   reinterpret_cast<const void*>(&clipper_intersects)};
standin_clipper* own_clipper = nullptr;
standin_clipper* dirty_clipper = nullptr;  // the dirty rectangles of a present

using reset_fn = void(__attribute__((thiscall)) *)(void*);
using first_fn = int(__attribute__((thiscall)) *)(void*);
using next_fn = const RECT*(__attribute__((thiscall)) *)(void*);

// Counts surfaces made, not surfaces alive: freeing one does not give its place back, and once the
// table is full `make` returns null.
constexpr unsigned surface_capacity = 12288;
standin_surface** surfaces = nullptr;  // every surface ever made; records are never reused
unsigned surfaces_made = 0;
// These three are made on first request and then kept; standin_free_surface refuses them.
standin_surface* back = nullptr;
standin_surface* hardware = nullptr;
standin_surface* visible = nullptr;

HWND present_window = nullptr;
HDC present_dc = nullptr;
int present_w = 0, present_h = 0;

// Gives a zeroed, registered record without pixels; the caller attaches the memory and, where it
// differs, sets another pitch.
standin_surface* make(int w, int h, unsigned bpp, std::uint32_t cls) {
    if (!surfaces || surfaces_made >= surface_capacity) return nullptr;
    auto* s = static_cast<standin_surface*>(std::calloc(1, sizeof(standin_surface)));
    if (!s) return nullptr;
    s->cls = base + cls;
    s->magic = standin_surface_magic;
    s->width = static_cast<std::uint16_t>(w);
    s->height = static_cast<std::uint16_t>(h);
    s->bpp = static_cast<std::uint8_t>(bpp);
    // Adds 4 to 7 bytes to each row: 40 pixels of 4 bytes give (160 + 7) & ~3 = 164, not 160. Code
    // that steps through rows must therefore use the pitch, not width times bpp.
    s->pitch = static_cast<std::uint32_t>((w * bpp + 7) & ~3);  // padded rows, like video memory
    s->live = 1;
    surfaces[surfaces_made++] = s;
    return s;
}

// Reads a pixel as 32-bit colour. The coordinates are not checked, so callers clip first.
std::uint32_t get(const standin_surface* s, int x, int y) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(s->pixels)) +
                             static_cast<std::size_t>(y) * s->pitch;
    if (s->bpp == 1) {
        const auto* pal = reinterpret_cast<const std::uint32_t*>(static_cast<std::uintptr_t>(s->palette));
        // Without a palette the bare index comes back, with zero alpha.
        return pal ? pal[p[x]] : p[x];
    }
    if (s->bpp == 2) {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        // 5-6-5 channels are widened by repeating their top bits at the bottom, so that full
        // intensity stays full: red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132.
        const std::uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    std::uint32_t v;
    std::memcpy(&v, p + 4 * x, 4);
    return v;
}

void put(standin_surface* s, int x, int y, std::uint32_t c) {
    unsigned char* p = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(s->pixels)) +
                       static_cast<std::size_t>(y) * s->pitch;
    // An 8-bit target takes the low byte of the value as its palette index; no nearest colour is
    // searched.
    if (s->bpp == 1) p[x] = static_cast<unsigned char>(c);
    else if (s->bpp == 2) {
        // Keeps the top 5, 6 and 5 bits and drops alpha: 0xFFFF8040 becomes 31, 32 and 8, stored
        // as 0xFC08.
        const std::uint16_t v = static_cast<std::uint16_t>((((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31));
        std::memcpy(p + 2 * x, &v, 2);
    } else std::memcpy(p + 4 * x, &c, 4);
}

// Same formats copy their raw pixel; others convert through 32-bit colour.
void copy_pixel(standin_surface* d, int dx, int dy, const standin_surface* s, int sx, int sy) {
    // Between two 8-bit surfaces this copies the index, so the colour seen changes if their
    // palettes differ.
    if (d->bpp == s->bpp) {
        unsigned char* dp = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(d->pixels)) +
                            static_cast<std::size_t>(dy) * d->pitch + static_cast<std::size_t>(dx) * d->bpp;
        const unsigned char* sp = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(s->pixels)) +
                                  static_cast<std::size_t>(sy) * s->pitch + static_cast<std::size_t>(sx) * s->bpp;
        std::memcpy(dp, sp, d->bpp);
    } else {
        put(d, dx, dy, get(s, sx, sy));
    }
}

// All three low flag bits are needed; a surface with just some of them is drawn unkeyed.
bool keyed(const standin_surface* s) { return (s->flags & 7u) == 7u; }

bool inside(const clip_rect& c, int x, int y) { return x >= c.l && x < c.r && y >= c.t && y < c.b; }

// Rectangles that do not meet give r < l or b < t instead of a normalised empty one; users must
// compare before they turn a difference into an unsigned count.
clip_rect intersect(clip_rect a, const clip_rect& b) {
    a.l = a.l > b.l ? a.l : b.l;
    a.t = a.t > b.t ? a.t : b.t;
    a.r = a.r < b.r ? a.r : b.r;
    a.b = a.b < b.b ? a.b : b.b;
    return a;
}

// Runs `draw` once per clip rectangle of the drawing state.
template <class F>
void for_each_clip(const standin_surface* d, F draw, bool region_allowed = true) {
    // Starting from the surface's own bounds keeps whatever the callback draws inside the pixel
    // memory, however large the clip rectangle or the clipper's rectangles are.
    clip_rect c{0, 0, d->width, d->height};
    const std::uint32_t mode = standin_state(off_clip_mode);
    if (mode & 1u) {
        const auto* r = reinterpret_cast<const std::int32_t*>(image + off_clip_rect);
        c = intersect(c, clip_rect{r[0], r[1], r[2], r[3]});
    }
    if ((mode & 2u) && region_allowed) {
        void* clipper = reinterpret_cast<void*>(static_cast<std::uintptr_t>(standin_state(off_clipper)));
        // Clipping by a clipper that is not there draws nothing, rather than drawing unclipped.
        if (!clipper) return;
        const void* const* vt = *static_cast<const void* const* const*>(clipper);
        reinterpret_cast<reset_fn>(const_cast<void*>(vt[0]))(clipper);
        // An empty clipper also means that nothing is drawn.
        if (!reinterpret_cast<first_fn>(const_cast<void*>(vt[1]))(clipper)) return;
        // Each rectangle gets its own run of `draw`, so a pixel in two overlapping rectangles is
        // drawn twice; that shows where the drawing blends, as in `tinted`.
        while (const RECT* r = reinterpret_cast<next_fn>(const_cast<void*>(vt[2]))(clipper))
            draw(intersect(c, clip_rect{r->left, r->top, r->right, r->bottom}));
        return;
    }
    draw(c);
}

// Goes through the surface table, so a zero, unknown or freed address in the state word gives null
// instead of being followed.
standin_surface* source() { return standin_surface_at(standin_state(off_source)); }

// The part of a span of n pixels starting at `at` that lies in [lo, hi): indices [first, end).
struct span {
    int first, end;
};
// For 40 pixels at -5 within [0, 640) this gives [5, 40); at 630 it gives [0, 10). The 64-bit
// arithmetic keeps the differences from overflowing for extreme positions, and a span wholly
// outside becomes {0, 0}.
span clip_span(std::int64_t at, int n, std::int64_t lo, std::int64_t hi) {
    const std::int64_t f = lo - at > 0 ? lo - at : 0, e = hi - at < n ? hi - at : n;
    return f < e ? span{static_cast<int>(f), static_cast<int>(e)} : span{0, 0};
}

unsigned char* pixel_at(const standin_surface* s, int x, int y) {
    return reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(s->pixels)) +
           static_cast<std::size_t>(y) * s->pitch + static_cast<std::size_t>(x) * s->bpp;
}

// A glyph (flags bit 5, 32-bit): its alpha mask in the constant colour, the colour
// multiplied by the glyph's and the alpha by both.
void tinted(standin_surface* d, const standin_surface* s, std::int32_t x, std::int32_t y, const span& cols,
            const span& rows) {
    const std::uint32_t c = standin_state(0x82D00), ca = c >> 24;
    for (int j = rows.first; j < rows.end; ++j)
        for (int i = cols.first; i < cols.end; ++i) {
            // The + 127 rounds the division by 255: glyph alpha 128 with constant alpha 255 gives
            // 32767 / 255 = 128, so an opaque constant colour leaves the mask unchanged.
            const std::uint32_t g = get(s, i, j), a = ((g >> 24) * ca + 127) / 255;
            if (!a) continue;
            const std::uint32_t o = get(d, x + i, y + j);
            // The target keeps its own alpha byte; only the three colour channels are blended.
            std::uint32_t v = o & 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) {
                const std::uint32_t ink = (((c >> sh) & 0xFF) * ((g >> sh) & 0xFF) + 127) / 255;
                // Weighted mean of ink and old value: ink 200 at alpha 128 over 100 gives (25600 +
                // 12700 + 127) / 255 = 150.
                v |= ((ink * a + ((o >> sh) & 0xFF) * (255 - a) + 127) / 255) << sh;
            }
            put(d, x + i, y + j, v);
        }
}

// Draws the whole source with its top left corner at (x, y). False means no usable source; a
// bitmap clipped away entirely still counts as drawn.
bool bitmap(standin_surface* d, std::int32_t x, std::int32_t y) {
    const standin_surface* s = source();
    if (!s || !s->pixels) return false;
    // Blending needs 32 bits on both sides; a glyph with any other pairing takes the opaque path
    // below.
    if ((s->flags & 0x20u) && s->bpp == 4 && d->bpp == 4) {
        for_each_clip(d, [&](const clip_rect& c) {
            tinted(d, s, x, y, clip_span(x, s->width, c.l, c.r), clip_span(y, s->height, c.t, c.b));
        });
        return true;
    }
    const bool key = keyed(s);
    // The key is compared without the alpha byte, so a pixel matches whatever its alpha is.
    const std::uint32_t k = s->key & 0xFFFFFFu;
    for_each_clip(d, [&](const clip_rect& c) {
        const span cols = clip_span(x, s->width, c.l, c.r), rows = clip_span(y, s->height, c.t, c.b);
        if (cols.first >= cols.end) return;
        // Rows of 32-bit pixels between two surfaces are copied whole (unkeyed) or word by
        // word; anything else pixel by pixel, in the same order.
        const bool words = d->bpp == 4 && s->bpp == 4 && d != s;
        for (int j = rows.first; j < rows.end; ++j) {
            // A surface drawn onto itself is kept off this path, because memcpy is undefined when
            // its ranges overlap.
            if (words) {
                const unsigned char* sp = pixel_at(s, cols.first, j);
                unsigned char* dp = pixel_at(d, x + cols.first, y + j);
                const std::size_t n = static_cast<std::size_t>(cols.end - cols.first);
                if (!key) {
                    std::memcpy(dp, sp, 4 * n);
                    continue;
                }
                for (std::size_t i = 0; i < n; ++i) {
                    std::uint32_t v;
                    std::memcpy(&v, sp + 4 * i, 4);
                    // The mask is for the comparison alone; the word is stored with its alpha.
                    if ((v & 0xFFFFFFu) != k) std::memcpy(dp + 4 * i, &v, 4);
                }
                continue;
            }
            for (int i = cols.first; i < cols.end; ++i) {
                // For an 8-bit source `get` gives the palette colour, so the key is matched
                // against the colour and not the index.
                if (key && (get(s, i, j) & 0xFFFFFFu) == k) continue;
                copy_pixel(d, x + i, y + j, s, i, j);
            }
        }
    });
    return true;
}

// n words of one value from p on, with the processor's string store (a plain loop of
// 32-bit stores takes about four times as long on a whole screen).
void fill_words(std::uint32_t* p, std::uint32_t v, std::size_t n) {
#if defined(__i386__) || defined(__x86_64__)
    // The instruction advances the pointer and counts n down to zero, hence the read-write
    // operands; the memory clobber tells the compiler that the stores happened.
    __asm__ volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(v) : "memory");
#else
    for (std::size_t i = 0; i < n; ++i) p[i] = v;
#endif
}

// A zero or negative width or height makes an empty rectangle: nothing is written and the result
// is still true.
bool fill(standin_surface* d, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t color) {
    for_each_clip(d, [&](const clip_rect& c) {
        const clip_rect r = intersect(c, clip_rect{x, y, x + w, y + h});
        for (int j = r.t; j < r.b; ++j) {
            if (d->bpp == 4) {
                // 32-bit rows are written as words (the screen's back buffer and the HD textures).
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(d->pixels) +
                                                             static_cast<std::size_t>(j) * d->pitch);
                // The test is needed before the cast: a negative width would turn into a huge
                // unsigned count.
                if (r.l < r.r) fill_words(row + r.l, color, static_cast<std::size_t>(r.r - r.l));
                continue;
            }
            for (int i = r.l; i < r.r; ++i) put(d, i, j, color);
        }
    });
    return true;
}

// Both end points are drawn. Coordinates are rounded to the nearest pixel first, halves away from
// zero, so 2.5 becomes 3.
bool line(standin_surface* d, float fx0, float fy0, float fx1, float fy1, std::uint32_t color) {
    const long x0 = std::lround(fx0), y0 = std::lround(fy0), x1 = std::lround(fx1), y1 = std::lround(fy1);
    for_each_clip(d, [&](const clip_rect& c) {
        long x = x0, y = y0;
        // Bresenham with a negative dy, so one error term serves all directions. From (0,0) to
        // (3,1): dx = 3, dy = -1, err = 2, and the pixels are (0,0), (1,0), (2,1), (3,1).
        const long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        long err = dx + dy;
        for (;;) {
            // The line is walked in full and tested pixel by pixel, so clipping removes pixels but
            // does not shift those that remain.
            if (inside(c, static_cast<int>(x), static_cast<int>(y))) put(d, static_cast<int>(x), static_cast<int>(y), color);
            if (x == x1 && y == y1) break;
            // Taken once per step, because both tests must judge the same error, before either
            // changes it.
            const long e2 = 2 * err;
            if (e2 >= dy) { err += dy; x += sx; }
            if (e2 <= dx) { err += dx; y += sy; }
        }
    });
    return true;
}

void blt_rect(standin_surface* d, const standin_surface* s, const clip_rect& c, std::int32_t dx, std::int32_t dy,
              std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h) {
    if (w <= 0 || h <= 0) return;
    // The pixels whose target lies in the clip and whose origin lies in the source.
    span cols = clip_span(dx, w, c.l, c.r), rows = clip_span(dy, h, c.t, c.b);
    // Index i stands for target dx + i and source sx + i alike, so the two spans can be
    // intersected. With sx = -4, w = 10 and a source 8 wide, in_x is [4, 10), which reads source
    // columns 0 to 5.
    const span in_x = clip_span(sx, w, 0, s->width), in_y = clip_span(sy, h, 0, s->height);
    cols = span{cols.first > in_x.first ? cols.first : in_x.first, cols.end < in_x.end ? cols.end : in_x.end};
    rows = span{rows.first > in_y.first ? rows.first : in_y.first, rows.end < in_y.end ? rows.end : in_y.end};
    // Also protects the byte count below, which would wrap if the span ended before it began.
    if (cols.first >= cols.end) return;
    // Between two surfaces of one format whole rows are copied; within one surface pixel by
    // pixel in rising order, as before (overlapping copies keep their result).
    const bool rows_whole = d != s && d->bpp == s->bpp;
    for (int j = rows.first; j < rows.end; ++j) {
        if (rows_whole) {
            std::memcpy(pixel_at(d, dx + cols.first, dy + j), pixel_at(s, sx + cols.first, sy + j),
                        static_cast<std::size_t>(cols.end - cols.first) * d->bpp);
            continue;
        }
        for (int i = cols.first; i < cols.end; ++i) copy_pixel(d, dx + i, dy + j, s, sx + i, sy + j);
    }
}

// Argument words: target x, y, source x, y, width, height. The source's colour key plays no part
// here.
bool blt(standin_surface* d, const std::uint32_t* a) {
    const standin_surface* s = source();
    if (!s || !s->pixels) return false;
    const auto i = [&](unsigned k) { return static_cast<std::int32_t>(a[k]); };
    for_each_clip(d, [&](const clip_rect& c) { blt_rect(d, s, c, i(0), i(1), i(2), i(3), i(4), i(5)); });
    return true;
}

// The renderer has put the caller's dirty list into its clipper already: the rectangles
// come from the current clipper, the list is only recorded.
bool blt_rc(standin_surface* d, const RECT*, std::uint32_t) {
    const standin_surface* s = source();
    if (!s || !s->pixels) return false;
    void* clipper = reinterpret_cast<void*>(static_cast<std::uintptr_t>(standin_state(off_clipper)));
    if (!clipper) return false;
    const void* const* vt = *static_cast<const void* const* const*>(clipper);
    reinterpret_cast<reset_fn>(const_cast<void*>(vt[0]))(clipper);
    // An empty list is a success with nothing to copy.
    if (!reinterpret_cast<first_fn>(const_cast<void*>(vt[1]))(clipper)) return true;
    while (const RECT* r = reinterpret_cast<next_fn>(const_cast<void*>(vt[2]))(clipper)) {
        const clip_rect cr{r->left, r->top, r->right, r->bottom};
        // Each rectangle is both target and source position, so pixels keep their coordinates. The
        // clipper is left out of the inner clipping because it is being walked here: an inner walk
        // would run its cursor to the end and stop this loop after the first rectangle.
        for_each_clip(d, [&](const clip_rect& c) { blt_rect(d, s, c, cr.l, cr.t, cr.l, cr.t, cr.r - cr.l, cr.b - cr.t); },
                      false);
    }
    return true;
}

// Copies a rectangle of the present DC to the same place in the window; false when there is no
// target, no back buffer or the window is gone.
bool present(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (!present_dc || !IsWindow(present_window) || !back) return false;
    HDC dc = GetDC(present_window);
    if (!dc) return false;
    // GDI may hold drawing calls back in a batch; they have to be carried out before the copy.
    GdiFlush();
    const BOOL ok = BitBlt(dc, x, y, w, h, present_dc, x, y, SRCCOPY);
    ReleaseDC(present_window, dc);
    return ok != FALSE;
}

}  // namespace

namespace {

// The DirectDraw object behind the renderer's wrapper: only its vertical-blank wait
// (method 22) does anything here.
std::uint32_t vblank_waits = 0;
long __stdcall dd_wait(void*, unsigned long flags, void*) {
    // Just calls with bit 0 set are counted; the others return success without a trace.
    if (flags & 1u) ++vblank_waits;
    return 0;
}
// A stdcall function removes its own arguments, so this entry fits calls that pass the object and
// nothing else.
long __stdcall dd_other(void*) { return 0; }
const void* dd_vt[23];
struct { const void* const* vt; } dd_object{dd_vt};
// A caller goes from the state word at 0x6C38C to this wrapper, from there to dd_object, to its
// table and to entry 22.
struct { void* dd; } dd_wrapper{&dd_object};

}  // namespace

extern "C" std::uint32_t __cdecl standin_vblank_waits() { return vblank_waits; }

// Returns a reference, so callers both read and set the state with it; `image` must have been set,
// and the offset is not checked.
std::uint32_t& standin_state(std::uint32_t offset) { return *reinterpret_cast<std::uint32_t*>(image + offset); }

void standin_surfaces_init(unsigned char* b, bool layout) {
    has_layout = layout;
    // Without the supported layout the drawing state lives apart from the (small) image.
    image = layout ? b : static_cast<unsigned char*>(std::calloc(0x90000, 1));
    // Taken from the module and not from `image`, since class words are module addresses with or
    // without the layout.
    base = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b));
    if (!image) return;
    surfaces = static_cast<standin_surface**>(std::calloc(surface_capacity, sizeof(standin_surface*)));
    own_clipper = static_cast<standin_clipper*>(std::calloc(1, sizeof(standin_clipper)));
    if (own_clipper) own_clipper->vt = clipper_vt;
    standin_state(off_clipper) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(own_clipper));
    // The exports' lock and unlock calls go through the texture's method table from fixed
    // sites (their return addresses are the ones the shim recognises): the lock site hands
    // on its two stack arguments, then mov eax, [ecx]; call [eax + slot].
    const unsigned char lock_site[] = {0xFF, 0x74, 0x24, 0x08, 0xFF, 0x74, 0x24, 0x08, 0x8B, 0x01, 0xFF, 0x50,
                                       static_cast<unsigned char>(slot_lock), 0x83, 0xC4, 0x08, 0xC3};
    const unsigned char unlock_site[] = {0x8B, 0x01, 0xFF, 0x50, static_cast<unsigned char>(slot_unlock), 0xC3};
    for (unsigned i = 0; i < 22; ++i) dd_vt[i] = reinterpret_cast<const void*>(&dd_other);
    dd_vt[22] = reinterpret_cast<const void*>(&dd_wait);
    standin_state(0x6C38C) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&dd_wrapper));
    // The call sites are written into the module's own image, which must be writable at that
    // moment.
    if (layout) {
        std::memcpy(b + standin_lock_site, lock_site, sizeof lock_site);
        std::memcpy(b + standin_unlock_site, unlock_site, sizeof unlock_site);
    }
}

standin_surface* standin_new_surface(int w, int h, std::uint32_t flags) {
    // Wide enough for the game's font strips (3136 pixels) and their HD shadows (5018).
    if (w <= 0 || h <= 0 || w > 8192 || h > 2048) return nullptr;
    // The top byte of the flags is the colour depth: 8 gives one byte a pixel, 16 gives two, and
    // any other value, zero included, gives four.
    const unsigned bits = flags >> 24;
    const unsigned bpp = bits == 8 ? 1 : (bits == 16 ? 2 : 4);
    standin_surface* s = make(w, h, bpp, standin_texture_class);
    if (!s) return nullptr;
    s->flags = flags;
    void* px = std::calloc(static_cast<std::size_t>(s->pitch) * h, 1);
    if (!px) {
        // The record stays in the table, and clearing `live` keeps standin_surface_at from handing
        // it out.
        s->live = 0;
        return nullptr;
    }
    s->pixels = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(px));
    if (bpp == 1) {
        // Starts as a grey ramp: entry 0x80 is 0xFF808080.
        for (unsigned i = 0; i < 256; ++i) s->own_palette[i] = 0xFF000000u | i * 0x010101u;
        s->palette = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s->own_palette));
    }
    return s;
}

// Compares the address with the table before touching it, so any number may be passed. It searches
// from the newest surface back, and a freed one gives null.
standin_surface* standin_surface_at(std::uint32_t address) {
    for (unsigned i = surfaces_made; i-- > 0;)
        if (static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(surfaces[i])) == address)
            return surfaces[i]->live ? surfaces[i] : nullptr;
    return nullptr;
}

// Frees the pixels but keeps the record, so an old address is still recognised as dead and a
// second free returns false.
bool standin_free_surface(standin_surface* s) {
    if (!s || !s->live || s == back || s == hardware || s == visible) return false;
    std::free(reinterpret_cast<void*>(static_cast<std::uintptr_t>(s->pixels)));
    s->pixels = 0;
    s->live = 0;
    return true;
}

unsigned standin_free_all_surfaces() {
    unsigned n = 0;
    for (unsigned i = 0; i < surfaces_made; ++i) n += standin_free_surface(surfaces[i]) ? 1 : 0;
    return n;
}

standin_surface* standin_back_buffer(std::uint32_t* pixels, int w, int h) {
    // A call with null pixels just asks for the current back buffer, which may be null.
    if (!pixels) return back;
    // Made once; later calls re-aim the same record at new pixels, so addresses that callers hold
    // stay valid.
    if (!back) back = make(w, h, 4, has_layout ? standin_screen_back_class : standin_back_class);
    if (!back) return nullptr;
    back->width = static_cast<std::uint16_t>(w);
    back->height = static_cast<std::uint16_t>(h);
    // Replaces the padded pitch from `make`: the caller's memory has rows without a gap.
    back->pitch = static_cast<std::uint32_t>(w) * 4;
    back->pixels = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pixels));
    back->viewport_width = static_cast<std::uint32_t>(w);
    back->viewport_height = static_cast<std::uint32_t>(h);
    back->ddraw = standin_back_ddraw_surface(pixels, w, h, w * 4);
    return back;
}

// Made without pixels, so as it stands it is refused both as a drawing target and as a source.
standin_surface* standin_visible_wrapper() {
    if (!visible) visible = make(1, 1, 4, standin_hardware_class);
    return visible;
}

standin_surface* standin_hardware_surface() {
    if (!hardware) {
        hardware = make(64, 64, 4, standin_hardware_class);
        if (hardware) hardware->pixels = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(std::calloc(64 * 64, 4)));
    }
    return hardware;
}

// Returns 0 and stores nothing when all 1024 places are taken.
std::uint32_t standin_clipper_add(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    if (!own_clipper || own_clipper->count >= 1024) return 0;
    own_clipper->rects[own_clipper->count++] = RECT{l, t, r, b};
    return 1;
}

// Rewrites one shared clipper to a single rectangle over the full size and returns its address; it
// does not put it into the drawing state.
std::uint32_t standin_dirty_clipper(std::int32_t w, std::int32_t h) {
    if (!dirty_clipper) dirty_clipper = static_cast<standin_clipper*>(std::calloc(1, sizeof(standin_clipper)));
    if (!dirty_clipper) return 0;
    dirty_clipper->vt = clipper_vt;
    dirty_clipper->count = 1;
    dirty_clipper->rects[0] = RECT{0, 0, w, h};
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(dirty_clipper));
}

void standin_clipper_clear() {
    if (own_clipper) own_clipper->count = 0;
    // Also brings back the own clipper if the state word pointed at another one.
    standin_state(off_clipper) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(own_clipper));
}

// The DC stays the caller's: it is kept here for later presents and not released.
void standin_set_present_target(HWND window, HDC dc, int w, int h) {
    present_window = window;
    present_dc = dc;
    present_w = w;
    present_h = h;
}

// The return value tells whether the row and object were accepted; the outcome of the call goes to
// *result, which is left alone on refusal.
bool standin_draw(unsigned row, std::uint32_t ecx, const std::uint32_t* a, std::uint32_t* result) {
    const auto i = [&](unsigned k) { return static_cast<std::int32_t>(a[k]); };
    // Float arguments arrive as raw 32-bit words, so their bits are copied, not converted.
    const auto f = [&](unsigned k) {
        float v;
        std::memcpy(&v, &a[k], 4);
        return v;
    };
    // Rows 12 and 13 have two meanings: a present when ecx is the current screen object, a blit
    // for any other object.
    if (row == 0 || row == 1 || ((row == 12 || row == 13) && ecx && image && ecx == standin_state(0x82F34))) {
        // The screen object's copy of its back buffer to the window (the primary routines
        // and the plain hardware blits on the screen object).
        if (!image || ecx != standin_state(0x82F34) || !ecx) return false;
        // Rows 0 and 12 copy the rectangle in arguments 2 to 5, rows 1 and 13 the whole target.
        // Here 0 means success, while the drawing rows below report 1.
        const bool single = row == 0 || row == 12;
        *result = single ? (present(i(2), i(3), i(4), i(5)) ? 0u : 1u) : (present(0, 0, present_w, present_h) ? 0u : 1u);
        return true;
    }
    standin_surface* d = standin_surface_at(ecx);
    if (!d || !d->pixels) return false;
    bool ok = false;
    switch (row) {
    case 2: case 8: ok = bitmap(d, i(0), i(1)); break;
    case 3: case 9: ok = fill(d, i(0), i(1), i(2), i(3), a[4]); break;
    case 4: case 10: ok = line(d, f(0), f(1), f(2), f(3), a[4]); break;
    case 5: case 12: ok = blt(d, a); break;
    case 7: case 13: ok = blt_rc(d, reinterpret_cast<const RECT*>(static_cast<std::uintptr_t>(a[0])), a[1]); break;
    case 11: {
        auto* info = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(a[0]));
        // A null info is allowed; the lock is counted all the same.
        if (info) {
            info[0] = d->pixels;
            info[1] = 0;
            info[2] = d->width;
            info[3] = d->height;
            info[4] = d->pitch;
        }
        ++d->locks;
        ok = true;
        break;
    }
    // Each unlock needs an open lock; one too many reports failure and leaves the count at zero.
    case 6: ok = d->locks > 0; if (ok) --d->locks; break;
    // Clears only when bit 0 of the first word is set, and goes through `fill`, so the current
    // clipping limits the clear too.
    case 14: if (a[0] & 1u) ok = fill(d, 0, 0, d->width, d->height, a[1]); else ok = true; break;
    default: return false;
    }
    *result = ok ? 1u : 0u;
    return true;
}

// Calls `code` with the object in ecx and n argument words on the stack, and hands back what the
// callee leaves in eax.
extern "C" std::uint32_t __cdecl standin_call_with_ecx(std::uint32_t code, std::uint32_t object, const std::uint32_t* args,
                                                      unsigned n);
// Arguments are pushed from the last to the first, so with n = 2 args[0] ends up on top. The stack
// pointer is then restored from ebp, which works whether or not the callee removed its arguments,
// but relies on it preserving ebp.
__asm__(
    ".text\n"
    ".globl _standin_call_with_ecx\n"
    "_standin_call_with_ecx:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    movl 16(%ebp), %esi\n"  // args
    "    movl 20(%ebp), %eax\n"  // n
    "1:  testl %eax, %eax\n"
    "    jz 2f\n"
    "    decl %eax\n"
    "    pushl (%esi,%eax,4)\n"
    "    jmp 1b\n"
    "2:  movl 12(%ebp), %ecx\n"
    "    call *8(%ebp)\n"
    "    movl -4(%ebp), %esi\n"
    "    movl %ebp, %esp\n"
    "    popl %ebp\n"
    "    ret\n");

std::uint32_t standin_method(std::uint32_t object, std::uint32_t slot, unsigned row, const std::uint32_t* args,
                             unsigned n) {
    std::uint32_t result = 0;
    // Without the layout there is no method table to go through, so `row` picks the routine; a
    // refused call gives 0, like a failed one.
    if (!has_layout) return standin_draw(row, object, args, &result) ? result : 0;
    return standin_call_method(object, slot, args, n);
}

std::uint32_t standin_blit(std::uint32_t object, std::uint32_t slot, unsigned row, const std::uint32_t* args,
                           unsigned n) {
    const standin_surface* s = source();
    // An ordinary texture drawn onto the back buffer uses the texture class's method, not the one
    // in the back buffer's own table; screen and hardware sources take the normal way.
    if (has_layout && back && object == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(back)) && s &&
        s->cls != base + standin_hardware_class && s->cls != base + standin_screen_back_class) {
        const std::uint32_t code = *reinterpret_cast<const std::uint32_t*>(image + standin_texture_class + slot);
        return standin_call_with_ecx(code, object, args, n);
    }
    return standin_method(object, slot, row, args, n);
}

std::uint32_t standin_lock_call(bool lock, std::uint32_t object, const std::uint32_t* args) {
    std::uint32_t result = 0;
    if (!has_layout) return standin_draw(lock ? 11 : 6, object, args, &result) ? result : 0;
    // Goes through the fixed sites so that the callee sees their return addresses; lock passes two
    // words, unlock none.
    return standin_call_with_ecx(base + (lock ? standin_lock_site : standin_unlock_site), object, args, lock ? 2 : 0);
}

std::uint32_t standin_call_method(std::uint32_t object, std::uint32_t slot, const std::uint32_t* args, unsigned n) {
    // Follows object to class word to code address without any check, so the object must be a
    // valid one with a filled table.
    const std::uint32_t cls = *reinterpret_cast<const std::uint32_t*>(static_cast<std::uintptr_t>(object));
    const std::uint32_t code = *reinterpret_cast<const std::uint32_t*>(static_cast<std::uintptr_t>(cls + slot));
    return standin_call_with_ecx(code, object, args, n);
}

std::uint32_t standin_call_site(std::uint32_t site, std::uint32_t object, const std::uint32_t* args, unsigned n) {
    return standin_call_with_ecx(base + site, object, args, n);
}
