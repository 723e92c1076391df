/*
 * Reaches the renderer's DirectDraw surfaces by walking raw 32-bit addresses: from the image base
 * to the screen object, to a wrapper, to the surface and its method table, testing each hop for
 * readability before following it. Presenting and the blit wait share reach_visible, while
 * capturing locks the back buffer's surface and records its outcome in the shared stats. A device
 * context or lock, once obtained, is given back before the function returns, whatever failed in
 * between.
 */
#include "shim/pipeline/present_surface.h"

#include "shim/core/display.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/diag/detail_log.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/present_draw.h"

#include <ddraw.h>

#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace {

using u32 = std::uint32_t;

const void* ptr(u32 a) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a)); }

bool read_word(u32 address, u32* out) {
    if (!address || !memory_readable(ptr(address), 4)) return false;
    std::memcpy(out, ptr(address), 4);
    return true;
}

// IDirectDrawSurface method indices.
constexpr unsigned m_get_blt_status = 13, m_get_dc = 17, m_get_surface_desc = 22, m_lock = 25, m_release_dc = 26,
                   m_unlock = 32;

// A DirectDraw surface and its method table, proved readable up to `methods` entries, each
// of them set.
struct Surface {
    void* object = nullptr;
    const u32* vt = nullptr;
    template <class F>
    F method(unsigned index) const {
        // Nothing is checked here: the index must be one that reach_surface was told is needed,
        // and F must name __stdcall and take the object first.
        return reinterpret_cast<F>(static_cast<std::uintptr_t>(vt[index]));
    }
};
// A COM object's first word is the address of its method table. Callers pass their highest index
// plus one: m_release_dc + 1 is 27 entries, so 108 bytes are tested. Only the entries in needed
// are tested for null, and *out is written after the last test.
bool reach_surface(u32 address, unsigned methods, std::initializer_list<unsigned> needed, Surface* out) {
    u32 vt = 0;
    if (!read_word(address, &vt) || !memory_readable(ptr(vt), methods * 4)) return false;
    const u32* table = static_cast<const u32*>(ptr(vt));
    for (unsigned m : needed)
        if (!table[m]) return false;
    out->object = const_cast<void*>(ptr(address));
    out->vt = table;
    return true;
}

// The current screen object, proved readable for its surface fields.
bool screen_object(u32* out) {
    const SglLayout& l = sgl.layout;
    u32 screen = 0;
    // One range covers both fields, the larger offset plus the field's own 4 bytes: offsets 8 and
    // 20 would ask for 24 bytes.
    const u32 need = (l.object_back_buffer > l.object_visible_surface ? l.object_back_buffer : l.object_visible_surface) + 4;
    if (!read_word(sgl.base + l.screen_object_pointer, &screen) || !memory_readable(ptr(screen), need)) return false;
    *out = screen;
    return true;
}
// Reads without a test; the caller must have proved the object readable up to offset + 4.
u32 field(u32 object, u32 offset) {
    u32 v = 0;
    std::memcpy(&v, static_cast<const unsigned char*>(ptr(object)) + offset, 4);
    return v;
}

// The visible surface behind the screen object's wrapper; codes for: screen object or back
// buffer unreadable, wrapper unreadable or the back buffer's own, surface unreadable.
struct VisibleCodes {
    u32 screen, wrapper, surface;
};
u32 reach_visible(const VisibleCodes& c, unsigned methods, std::initializer_list<unsigned> needed, Surface* out) {
    const SglLayout& l = sgl.layout;
    u32 screen = 0;
    if (!screen_object(&screen)) return c.screen;
    const u32 back = field(screen, l.object_back_buffer), wrapper = field(screen, l.object_visible_surface);
    u32 back_surface = 0, visible = 0;
    if (!back || !read_word(back + l.surface_ddraw, &back_surface)) return c.screen;
    if (!wrapper || wrapper == back || !read_word(wrapper + l.surface_ddraw, &visible)) return c.wrapper;
    // Two different wrappers can still hold the same DirectDraw surface, and drawing there would
    // land in the back buffer.
    if (visible == back_surface) return c.wrapper;
    if (!reach_surface(visible, methods, needed, out)) return c.surface;
    return 0;
}

HRGN visible_region() {
    static HRGN region = CreateRectRgn(0, 0, 0, 0);  // one region for the process, reused
    return region;
}

hd_native_surface_observer native_surface_observer = nullptr;
unsigned native_surface_reports = 0;
// The surface member is the address of the locked pixels, not of the DirectDraw object, so moved
// pixel memory counts as a change too.
struct SurfaceFormat {
    const void* surface = nullptr;
    u32 width = 0, height = 0, bits = 0, red = 0, green = 0, blue = 0;
    std::int32_t pitch = 0;
    bool operator==(const SurfaceFormat& o) const {
        return surface == o.surface && width == o.width && height == o.height && bits == o.bits && red == o.red &&
               green == o.green && blue == o.blue && pitch == o.pitch;
    }
};
SurfaceFormat last_native_surface;
bool have_last_native_surface = false;

// Capacity counts pixels of 4 bytes: going from 640 x 480 to 1024 x 768 raises it from 307200 to
// 786432, and a smaller picture later keeps that. If realloc fails, the old block stays valid and
// p still describes it.
bool grow(NativePicture& p, u32 pixels) {
    if (p.capacity >= pixels) return true;
    void* grown = std::realloc(p.pixels, static_cast<std::size_t>(pixels) * 4);
    if (!grown) return false;
    p.pixels = static_cast<std::uint32_t*>(grown);
    p.capacity = pixels;
    return true;
}

NativePicture scratch;

}  // namespace

std::uint32_t hd_render_present_frame(HWND window, const std::uint32_t* pixels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t pitch) {
    if (!window || !pixels || width < 1 || width > 4096 || height < 1 || height > 4096 || pitch != width * 4 ||
        !stats.attached || depth)
        return 0xC7000020u;
    Surface s;
    if (const u32 code = reach_visible({0xC7000021u, 0xC7000022u, 0xC7000023u}, m_release_dc + 1,
                                       {m_get_dc, m_get_surface_desc, m_release_dc}, &s))
        return code;
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(window, &client) || client.left != 0 || client.top != 0 || client.right <= 0 ||
        client.bottom <= 0 || !ClientToScreen(window, &origin))
        return 0xC7000024u;

    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    const HRESULT described = s.method<HRESULT(__stdcall*)(void*, DDSURFACEDESC*)>(m_get_surface_desc)(s.object, &desc);
    if (FAILED(described)) return static_cast<u32>(described);
    // Screen coordinates are used below, and they match the surface's own only on the primary
    // surface.
    if (!(desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) || desc.dwWidth < 1 || desc.dwWidth > 16384 ||
        desc.dwHeight < 1 || desc.dwHeight > 16384)
        return 0xC7000025u;
    // Origin (100, 50) and an 800 x 600 client area give right 900 and bottom 650, which fits a
    // 1024 x 768 surface. With origin x 300 the right edge is 1100, and the whole present is
    // refused with 0xC7000027 instead of being cut off.
    const long left = origin.x, top = origin.y, right = origin.x + client.right, bottom = origin.y + client.bottom;
    if (left < -16384 || top < -16384 || right > 16384 || bottom > 16384) return 0xC7000026u;
    if (left < 0 || top < 0 || right > static_cast<long>(desc.dwWidth) || bottom > static_cast<long>(desc.dwHeight))
        return 0xC7000027u;

    // The window's visible region, in screen coordinates.
    const HRGN region = visible_region();
    HDC window_dc = region ? GetDC(window) : nullptr;
    // GetRandomRgn answers 1 when it copied a region, 0 when there is none and -1 on error. The
    // copy stays valid after the window's context is released.
    const int got_region = window_dc ? GetRandomRgn(window_dc, region, SYSRGN) : -1;
    if (window_dc) ReleaseDC(window, window_dc);
    if (got_region != 1) return 0xC700002Au;

    HDC dc = nullptr;
    // The surface counts as locked from a successful GetDC until ReleaseDC, so nothing between the
    // two may return early.
    const HRESULT got_dc = s.method<HRESULT(__stdcall*)(void*, HDC*)>(m_get_dc)(s.object, &dc);
    if (FAILED(got_dc)) return static_cast<u32>(got_dc);
    u32 status = 0;
    const int saved = dc ? SaveDC(dc) : 0;
    // The visible region keeps windows lying over the game's from being painted over. SaveDC comes
    // first so that RestoreDC can take both clips off the surface's context again.
    if (!saved || ExtSelectClipRgn(dc, region, RGN_AND) == ERROR ||
        IntersectClipRect(dc, left, top, right, bottom) == ERROR) {
        status = 0xC7000028u;
    } else {
        status = hd_render_draw_frame_dc(window, dc, pixels, width, height, pitch, true);
    }
    // An earlier error wins over a failed restore, but a failed release below replaces either.
    if (saved && !RestoreDC(dc, saved) && status == 0) status = 0xC7000029u;
    const HRESULT released = s.method<HRESULT(__stdcall*)(void*, HDC)>(m_release_dc)(s.object, dc);
    if (FAILED(released)) status = static_cast<u32>(released);
    return status;
}

std::uint32_t hd_render_wait_native_present() {
    if (!stats.attached || depth) return 0xC7000010u;
    Surface s;
    if (const u32 code = reach_visible({0xC7000011u, 0xC7000012u, 0xC7000013u}, m_get_blt_status + 1,
                                       {m_get_blt_status}, &s))
        return code;
    const auto status = s.method<HRESULT(__stdcall*)(void*, DWORD)>(m_get_blt_status);
    const DWORD start = GetTickCount();
    HRESULT hr = status(s.object, DDGBS_ISBLTDONE);
    // The query above was try 1, so at most 14 sleeps follow. Sleep(1) can last longer than a
    // millisecond, hence the time limit as well. The unsigned difference survives the tick
    // counter's wrap: start 0xFFFFFFFA and now 4 give 10.
    for (unsigned tries = 1; hr == DDERR_WASSTILLDRAWING && tries < 15 && GetTickCount() - start < 15; ++tries) {
        Sleep(1);
        hr = status(s.object, DDGBS_ISBLTDONE);
    }
    return static_cast<u32>(hr);
}

// The picture's width and height change only after a complete read and unlock; a failed read may
// still have grown its storage or overwritten some pixels.
bool hd_render_capture(NativePicture* picture) {
    u32 status = 0xC7000001u;
    // Every return goes through here, keeping the error and both counters in step. Capturing by
    // reference records the status as it is at that moment.
    const auto finish = [&](bool ok) {
        stats.native_error = ok ? 0 : status;
        if (ok) ++stats.captures;
        else ++stats.capture_failures;
        return ok;
    };
    if (!picture || !stats.attached) return finish(false);
    const SglLayout& l = sgl.layout;
    u32 screen = 0, cls = 0, surface_address = 0;
    if (!screen_object(&screen)) return finish(false);
    const u32 back = field(screen, l.object_back_buffer);
    if (!back || !read_word(back, &cls) || (cls != sgl.base + l.hardware_class[0] && cls != sgl.base + l.hardware_class[1]))
        return finish(false);
    const u32 viewport_end = (l.surface_viewport_height > l.surface_viewport_width ? l.surface_viewport_height
                                                                                   : l.surface_viewport_width) + 4;
    if (!memory_readable(ptr(back), viewport_end) || !read_word(back + l.surface_ddraw, &surface_address)) return finish(false);
    Surface s;
    if (!reach_surface(surface_address, m_unlock + 1, {m_lock, m_unlock}, &s)) return finish(false);

    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    const HRESULT locked = s.method<HRESULT(__stdcall*)(void*, RECT*, DDSURFACEDESC*, DWORD, HANDLE)>(m_lock)(
        s.object, nullptr, &desc, DDLOCK_READONLY | DDLOCK_DONOTWAIT, nullptr);
    if (FAILED(locked)) {
        status = static_cast<u32>(locked);
        return finish(false);
    }
    // The surface is now locked until the Unlock call, so failures are carried in ok instead of
    // returning. This code stands for an unusable format, missing memory or unreadable pixels.
    status = 0xC7000002u;
    u32 vw = field(back, l.surface_viewport_width), vh = field(back, l.surface_viewport_height);
    const bool standard = (desc.dwWidth == 1024 && desc.dwHeight == 768) || (desc.dwWidth == 640 && desc.dwHeight == 480);
    // An empty or oversized viewport becomes the full surface, but only at the two standard sizes:
    // 0 x 0 on a 640 x 480 surface is read as 640 x 480. Elsewhere the values go to
    // native_surface_usable as they are.
    if ((!vw || !vh || vw > desc.dwWidth || vh > desc.dwHeight) && standard) {
        vw = desc.dwWidth;
        vh = desc.dwHeight;
    }
    const DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
    NativeSurface n;
    n.pixels = static_cast<const unsigned char*>(desc.lpSurface);
    n.pitch = desc.lPitch;
    n.width = desc.dwWidth;
    n.height = desc.dwHeight;
    n.bits = pf.dwRGBBitCount;
    n.rgb = (pf.dwFlags & DDPF_RGB) != 0;
    n.red_mask = pf.dwRBitMask;
    n.green_mask = pf.dwGBitMask;
    n.blue_mask = pf.dwBBitMask;

    const SurfaceFormat format{desc.lpSurface, n.width, n.height, n.bits, n.red_mask, n.green_mask, n.blue_mask, n.pitch};
    if (!have_last_native_surface || !(format == last_native_surface)) {
        have_last_native_surface = true;
        last_native_surface = format;
        stats.backing_width = n.width;
        stats.backing_height = n.height;
        stats.viewport_width = vw;
        stats.viewport_height = vh;
        stats.bits = n.bits;
        stats.pitch = n.pitch;
        stats.red_mask = n.red_mask;
        stats.green_mask = n.green_mask;
        stats.blue_mask = n.blue_mask;
        stats.bgrx = n.bits == 32 && n.red_mask == 0xFF0000u && n.green_mask == 0xFF00u && n.blue_mask == 0xFFu;
        // The observer runs while the surface is still locked.
        if (native_surface_reports < 32 && native_surface_observer) {
            ++native_surface_reports;
            native_surface_observer(&stats);
        }
    }

    bool ok = native_surface_usable(n, vw, vh) && grow(*picture, vw * vh);
    if (ok) {
        const std::size_t row = static_cast<std::size_t>(vw) * (n.bits / 8);
        // The distance from first to last row, to which row adds the last row's bytes: 640 x 480
        // at 16 bits with pitch 1280 gives 613120 + 1280 = 614400. With a negative pitch the top
        // row lies highest in memory, so the range starts at pixels + span.
        const long long span = static_cast<long long>(n.pitch) * (vh - 1);
        const unsigned char* first = n.pitch < 0 ? n.pixels + span : n.pixels;
        const bool whole = memory_readable(first, static_cast<std::size_t>(span < 0 ? -span : span) + row);
        if (whole) {
            stats.bgrx = convert_native_pixels(n, vw, vh, picture->pixels) ? 1 : 0;
        } else {
            // Row by row, each proved before it is read; an unreadable row ends the read.
            NativeSurface one = n;
            // Each pass moves the start to row y and converts a picture of height 1; the signed
            // product also follows a negative pitch.
            for (u32 y = 0; y < vh && ok; ++y) {
                one.pixels = n.pixels + static_cast<std::ptrdiff_t>(y) * n.pitch;
                ok = memory_readable(one.pixels, row);
                if (ok) convert_native_pixels(one, vw, 1, picture->pixels + static_cast<std::size_t>(y) * vw);
            }
        }
    }
    const HRESULT unlocked = s.method<HRESULT(__stdcall*)(void*, void*)>(m_unlock)(s.object, nullptr);
    // A failed unlock spoils a good read but does not hide the status of an earlier failure.
    if (ok && FAILED(unlocked)) {
        status = static_cast<u32>(unlocked);
        ok = false;
    }
    if (ok) {
        picture->width = vw;
        picture->height = vh;
    }
    return finish(ok);
}

// Reads through the one shared scratch picture, so calls must not overlap. On failure the target
// is left untouched.
bool hd_render_copy_native_frame(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t pitch) {
    if (!pixels || width != hd_frame_width || height != hd_frame_height || pitch < hd_frame_pitch) return false;
    if (!hd_render_capture(&scratch)) return false;
    hd_render_normalize(scratch, pixels, pitch);
    return true;
}

void hd_render_set_native_surface_observer(hd_native_surface_observer f) { native_surface_observer = f; }

void log_surface(const HdRenderStats* s) {
    if (!s) return;
    r3_log(log_file, "%s", native_surface_line(*s).c_str());
    r3_log_flush(log_file);
}

void register_native_surface_observer() { hd_render_set_native_surface_observer(log_surface); }
// With this provider set, hd_render_draw_frame_dc no longer falls back to filling the whole client
// area with the picture.
void register_display_rects() { hd_render_set_display_rects(display_get_rects); }
