#pragma once
// The stand-in renderer's surfaces: texture records with the supported build's record
// layout (the fields the shim reads sit at their offsets), pixels of 8, 16 or 32 bits in
// system memory, a 640 x 480 back buffer, a hardware surface, the clipper with its own
// method table, and the drawing routines its internal 2D entries run.
//
// Drawing conventions of the stand-in's internal routines (surface object in ecx):
//   bitmap(x, y)                         the whole current source at (x, y); colour-keyed
//                                        sources leave their key pixels out
//   fill(x, y, w, h, colour)
//   line(float x0, y0, x1, y1, colour)   end points rounded, then Bresenham
//   blt(dx, dy, sx, sy, w, h)            a rectangle of the current source, opaque
//   blt_rc(list, count)                  the current source at the same positions, for each
//                                        rectangle of the current clipper (the renderer has
//                                        put the dirty list there; the list is only recorded)
//   lock(info, mode)  unlock()           info: first row, 0, width, height, pitch
//   primary_blt(sx, sy, dx, dy, w, h, flags), primary_blt_rc(flags, list): back buffer to
//                                        the window; hardware_clear(flags, colour)
// Every draw is clipped to the destination, with clip mode bit 0 to the clip rectangle and
// with bit 1 to each rectangle of the current clipper (reset, first, next).
// Creation flags: bits 24..31 give the bits per pixel (8, 16; anything else 32).
#include <windows.h>

#include <cstddef>
#include <cstdint>

struct standin_surface {
    std::uint32_t cls;       // 0: class word (address of its method table)
    std::uint32_t magic;     // 4
    std::uint32_t key;       // 8: colour key
    std::uint32_t unused[4];
    std::uint32_t palette;   // 28: address of 256 entries, 0 when none
    std::uint16_t width;     // 32
    std::uint16_t height;    // 34
    std::uint8_t bpp;        // 36: bytes per pixel 1, 2 or 4
    std::uint8_t pad[7];
    std::uint32_t flags;     // 44
    std::uint32_t pixels;    // 48
    std::uint32_t pitch;     // 52
    std::uint32_t live;      // 56
    std::uint32_t locks;     // 60
    std::uint32_t reserved[3];
    std::uint32_t ddraw;     // 76 (0x4C): the DirectDraw surface behind it, 0 when none
    std::uint32_t spare[11];
    std::uint32_t viewport_width;   // 124 (0x7C): the back buffer's viewport
    std::uint32_t viewport_height;  // 128 (0x80)
    std::uint32_t own_palette[256];
};
static_assert(offsetof(standin_surface, palette) == 28 && offsetof(standin_surface, flags) == 44, "record layout");
static_assert(offsetof(standin_surface, ddraw) == 0x4C && offsetof(standin_surface, viewport_width) == 0x7C &&
                  offsetof(standin_surface, viewport_height) == 0x80,
              "surface fields of the screen");

constexpr std::uint32_t standin_surface_magic = 0x53524653;  // "SFRS"

// `layout`: the image holds the supported build's layout (routines, tables, state).
void standin_surfaces_init(unsigned char* base, bool layout);
// A new texture (0 on failure); pixels zeroed, own palette of grey levels for 8 bits.
standin_surface* standin_new_surface(int w, int h, std::uint32_t flags);
// Stand-in surface behind an address, or null.
standin_surface* standin_surface_at(std::uint32_t address);
bool standin_free_surface(standin_surface* s);
unsigned standin_free_all_surfaces();
// The back buffer over the screen's pixels (32 bits, rows of width x 4); with null pixels
// the current back buffer, unchanged. It is a video-memory surface (the second hardware
// class) like the supported build's, with its DirectDraw surface at +0x4C and its viewport
// at +0x7C / +0x80.
standin_surface* standin_back_buffer(std::uint32_t* pixels, int w, int h);
// The wrapper of the visible surface (a record whose +0x4C is the DirectDraw primary).
standin_surface* standin_visible_wrapper();
// A video-memory surface (hardware class) for the operations that cannot be mirrored.
standin_surface* standin_hardware_surface();

// The drawing state at its offsets.
std::uint32_t& standin_state(std::uint32_t offset);

// Internal routine of `row` on object `ecx`; false when ecx is not one of the stand-in's
// surfaces or screen objects (the routine then only records the call).
bool standin_draw(unsigned row, std::uint32_t ecx, const std::uint32_t* args, std::uint32_t* result);

// The renderer's own clipper (current clipper unless the shim installs one of its own).
std::uint32_t standin_clipper_add(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
void standin_clipper_clear();
// A clipper holding the one dirty rectangle (0, 0, w, h) of a present.
std::uint32_t standin_dirty_clipper(std::int32_t w, std::int32_t h);

// The window the primary routines present to, and the screen object they belong to.
void standin_set_present_target(HWND window, HDC dc, int w, int h);

// Calls a method through the object's method table at `slot` (offset within the table) with
// the object in ecx, as the renderer's exports do; `site` code at a fixed image offset for
// lock and unlock (their return address is what the shim checks).
std::uint32_t standin_call_method(std::uint32_t object, std::uint32_t slot, const std::uint32_t* args, unsigned n);
std::uint32_t standin_call_site(std::uint32_t site, std::uint32_t object, const std::uint32_t* args, unsigned n);
// What the exports use: through the method table (routine `row`) when the image has the
// layout, else the drawing directly; lock (info, mode) and unlock through their sites.
std::uint32_t standin_method(std::uint32_t object, std::uint32_t slot, unsigned row, const std::uint32_t* args,
                             unsigned n);
// A blit onto `object`: the stand-in writes into its back buffer with the processor, so a
// blit from a system-memory source onto it runs the system-memory blitter (the texture
// class's routine); every other blit goes through the destination's own method table.
std::uint32_t standin_blit(std::uint32_t object, std::uint32_t slot, unsigned row, const std::uint32_t* args,
                           unsigned n);
std::uint32_t standin_lock_call(bool lock, std::uint32_t object, const std::uint32_t* args);

// Class offsets in the image (method tables of the patch table's slots).
constexpr std::uint32_t standin_texture_class = 0x64940;
constexpr std::uint32_t standin_back_class = 0x64A60;         // system-memory class of the texture tables
constexpr std::uint32_t standin_screen_back_class = 0x681A0;  // the screen's back buffer (second hardware class)
constexpr std::uint32_t standin_hardware_class = 0x64EC0;
// Slots within a class.
constexpr std::uint32_t slot_lock = 0x04, slot_unlock = 0x08, slot_bitmap = 0x30, slot_blt = 0x34, slot_blt_rc = 0x38,
                        slot_line = 0x44, slot_fill = 0x4C, slot_clear = 0x50;
// Call sites of the lock and unlock exports.
constexpr std::uint32_t standin_lock_site = 0x25168, standin_unlock_site = 0x25186;
