#include "shim/pipeline/present_draw.h"

#include "shim/pipeline/present_core.h"
#include "shim/pipeline/present_workers.h"
#include "shim/pipeline/upscale.h"

#include "shim/core/startup.h"
#include "shim/diag/detail_log.h"

#include <new>

namespace {

hd_display_rects_fn display_rects = nullptr;

// What the drawing keeps for the game window: the picture scaled to the destination's size
// and the taps of the scaler that made it, one scaler for the HD frame and one for the
// native picture (a match alternates between them). The buffer grows, never shrinks, and
// the taps are only worked out again when a size changes, so a steady window costs neither
// an allocation nor the tap arithmetic per present.
struct WindowScaling {
    BilinearScaler hd, native;
    std::uint32_t* scaled = nullptr;
    std::size_t capacity = 0;  // in pixels
    bool short_logged = false;
};
WindowScaling* window_scaling() {
    static WindowScaling* kept = new (std::nothrow) WindowScaling;
    return kept;
}

// The picture scaled to dw x dh by our own scaler, or null when its memory is not to be
// had (said once in the log; the caller then stretches with GDI).
const std::uint32_t* scaled_picture(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t dw, std::uint32_t dh) {
    WindowScaling* k = window_scaling();
    const std::size_t need = static_cast<std::size_t>(dw) * dh;
    bool ok = k != nullptr;
    if (ok && k->capacity < need) {
        delete[] k->scaled;
        k->scaled = new (std::nothrow) std::uint32_t[need];
        k->capacity = k->scaled ? need : 0;
        ok = k->scaled != nullptr;
    }
    if (ok) {
        BilinearScaler& scaler = width == hd_frame_width && height == hd_frame_height ? k->hd : k->native;
        const PixelRows from{const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(pixels)), width, height,
                             static_cast<std::size_t>(width) * 4};
        const PixelRows to{reinterpret_cast<unsigned char*>(k->scaled), dw, dh, static_cast<std::size_t>(dw) * 4};
        ok = present_scale(scaler, from, to);
    }
    if (ok) return k->scaled;
    static bool logged_without_record = false;
    bool& logged = k ? k->short_logged : logged_without_record;
    if (!logged) {
        logged = true;
        r3_log(log_file, "present scaler failed: no memory for %ux%u -> %ux%u; pictures are stretched by GDI instead\n",
               static_cast<unsigned>(width), static_cast<unsigned>(height), static_cast<unsigned>(dw),
               static_cast<unsigned>(dh));
        r3_log_flush(log_file);
    }
    return nullptr;
}

PresentRect to_rect(const RECT& r) { return PresentRect{r.left, r.top, r.right, r.bottom}; }

bool fill(HDC dc, const PresentRect& r, HBRUSH brush) {
    // An empty rectangle counts as success, so a side without a bar is not reported as a drawing
    // failure.
    if (r.right <= r.left || r.bottom <= r.top) return true;
    const RECT g{r.left, r.top, r.right, r.bottom};
    return FillRect(dc, &g, brush) != 0;
}

int blit(HDC dc, const RECT& d, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = static_cast<LONG>(width);
    bi.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    const int w = d.right - d.left, h = d.bottom - d.top;
    // 1:1 the plain copy: under Wine it takes about half the time of a same-size stretch.
    if (w == static_cast<int>(width) && h == static_cast<int>(height))
        return SetDIBitsToDevice(dc, d.left, d.top, width, height, 0, 0, 0, height, pixels, &bi, DIB_RGB_COLORS);
    return StretchDIBits(dc, d.left, d.top, w, h, 0, 0, static_cast<int>(width), static_cast<int>(height), pixels, &bi,
                         DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

void hd_render_set_display_rects(hd_display_rects_fn f) { display_rects = f; }

std::uint32_t hd_render_draw_frame_dc(HWND window, HDC dc, const std::uint32_t* pixels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t pitch, bool screen) {
    if (!window || !dc || !pixels || width < 1 || width > 4096 || height < 1 || height > 4096 || pitch != width * 4)
        return 0xC7000030u;
    RECT client{}, dest{};
    if (display_rects) {
        if (!display_rects(window, &client, &dest)) return 0xC7000031u;
    } else {
        if (!GetClientRect(window, &client)) return 0xC7000031u;
        dest = client;
    }
    if (client.left < 0 || client.top < 0 || client.right <= client.left || client.bottom <= client.top ||
        dest.left < client.left || dest.top < client.top || dest.right > client.right || dest.bottom > client.bottom ||
        dest.right <= dest.left || dest.bottom <= dest.top)
        return 0xC7000032u;
    if (screen) {
        POINT origin{0, 0};
        if (!ClientToScreen(window, &origin)) return 0xC7000033u;
        OffsetRect(&client, origin.x, origin.y);
        OffsetRect(&dest, origin.x, origin.y);
    }
    const int saved = SaveDC(dc);
    if (!saved) return 0xC7000034u;
    std::uint32_t status = 0;
    if (SetMapMode(dc, MM_TEXT) == 0 || !SetWindowOrgEx(dc, 0, 0, nullptr) || !SetViewportOrgEx(dc, 0, 0, nullptr) ||
        IntersectClipRect(dc, client.left, client.top, client.right, client.bottom) == ERROR) {
        status = 0xC7000035u;
    } else {
        const Bars bars = letterbox_bars(to_rect(client), to_rect(dest));
        const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        bool ok = fill(dc, bars.left, black) && fill(dc, bars.right, black) && fill(dc, bars.top, black) &&
                  fill(dc, bars.bottom, black);
        const std::int32_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
        int lines = 0;
        SetStretchBltMode(dc, COLORONCOLOR);
        const std::uint32_t* scaled = nullptr;
        if (choose_stretch(width, height, dw, dh) == StretchMode::own_bilinear)
            scaled = scaled_picture(pixels, width, height, static_cast<std::uint32_t>(dw), static_cast<std::uint32_t>(dh));
        if (scaled) lines = blit(dc, dest, scaled, static_cast<std::uint32_t>(dw), static_cast<std::uint32_t>(dh));
        else lines = blit(dc, dest, pixels, width, height);  // 1:1, or GDI's stretch without our scaler's memory
        ok = ok && lines > 0 && GdiFlush();
        if (!ok) status = 0xC7000035u;
    }
    if (!RestoreDC(dc, saved) && status == 0) status = 0xC7000036u;
    return status;
}
