/*
 * Computes what one present shows, without touching a window or renderer: it checks and converts
 * native pixels, scales them to the HD frame, picks the source, tracks recovery and scene holds,
 * and composes rectangles. State that lasts between presents sits in small structs the caller
 * keeps, except the scaler that hd_render_normalize holds in a static. A native surface has to
 * pass native_surface_usable before convert_native_pixels, which repeats none of those checks.
 * compose_rects builds on hd_render_normalize for its base picture and on copy_rects for the
 * changes.
 */
#include "shim/pipeline/present_core.h"

#include "shim/pipeline/upscale.h"

#include <cstdio>
#include <cstring>
#include <new>

void hd_render_normalize(const NativePicture& src, std::uint32_t* dst, std::size_t pitch) {
    if (!src.pixels || !dst || !src.width || !src.height) return;
    if (src.width == hd_frame_width && src.height == hd_frame_height) {
        // Source rows are tightly packed while `pitch` may be wider than the frame, so the copy
        // goes row by row.
        for (std::uint32_t y = 0; y < hd_frame_height; ++y)
            std::memcpy(reinterpret_cast<unsigned char*>(dst) + y * pitch, src.pixels + y * src.width, hd_frame_pitch);
        return;
    }
    const PixelRows from{reinterpret_cast<unsigned char*>(src.pixels), src.width, src.height,
                         static_cast<std::size_t>(src.width) * 4};
    const PixelRows to{reinterpret_cast<unsigned char*>(dst), hd_frame_width, hd_frame_height, pitch};
    // The native picture keeps its size from present to present: its taps are kept too.
    // Without the scaler's memory the picture is still shown, by nearest neighbour.
    static BilinearScaler* kept = new (std::nothrow) BilinearScaler;
    // The allocation is tried once: if it fails, `kept` stays null and later calls also use
    // nearest neighbour. prepare has to succeed before scale runs, which the short-circuit order
    // ensures.
    if (!kept || !kept->prepare(src.width, src.height, hd_frame_width, hd_frame_height) || !kept->scale(from, to))
        upscale_nearest(from, to, 4);
}

bool is_full_frame(const PresentRect* rects, unsigned count) {
    if (!rects || count == 0) return true;
    // Several rectangles count as partial even if together they cover the screen.
    if (count != 1) return false;
    const PresentRect& r = rects[0];
    return r.left == 0 && r.top == 0 && r.right == static_cast<std::int32_t>(hd_frame_width) &&
           r.bottom == static_cast<std::int32_t>(hd_frame_height);
}

// Right and bottom are exclusive, so 1024 and 768 are allowed; empty rectangles pass too.
bool rect_in_frame(const PresentRect& r) {
    return 0 <= r.left && r.left <= r.right && r.right <= static_cast<std::int32_t>(hd_frame_width) && 0 <= r.top &&
           r.top <= r.bottom && r.bottom <= static_cast<std::int32_t>(hd_frame_height);
}

bool update_recovery(RecoveryState& s, const HdRenderStats& snap) {
    // Each disturbed present moves the threshold up to the current `full`. If `full` is 5 at the
    // last disturbance, recovery ends at the first undisturbed present that sees 6 or more.
    if (snap.missed != s.missed_at_present || s.unmirrored_since_finish) {
        s.need_recovery = true;
        s.recovery_after = snap.full;
    } else if (s.need_recovery && snap.full > s.recovery_after) {
        s.need_recovery = false;
    }
    // The flag is consumed here, so one unmirrored drawing disturbs one present only.
    s.unmirrored_since_finish = false;
    s.missed_at_present = snap.missed;
    return s.need_recovery;
}

PresentSource choose_source(const SourceInputs& in) {
    // Updating just the rectangles relies on the rest of the last frame still being right, so a
    // single doubtful condition sends the present through a work picture or a native read.
    if (!in.holding && !in.native_committed && !in.drag && in.plain_synced && !in.native && !in.full_frame &&
        in.frame_valid && !in.overlay_window && !in.awaiting_scene)
        return PresentSource::partial_hd;
    // Native outranks drag.
    if (in.native) return in.full_frame ? PresentSource::native_full : PresentSource::work_native;
    return in.drag ? PresentSource::work_drag : PresentSource::work_shadow;
}

bool scene_has_content(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t pitch) {
    if (width <= 16 || height <= 16) return true;
    unsigned lit = 0;
    for (std::uint32_t y = 16; y < height; y += 32) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(pixels) + y * pitch);
        // The mask ignores alpha and each channel's low three bits, so 0x070707 still counts as
        // black. A 1024 x 768 frame gives 32 x 24 samples, and the scan stops at the eighth lit
        // one.
        for (std::uint32_t x = 16; x < width; x += 32)
            if ((row[x] & 0xF8F8F8u) != 0 && ++lit >= 8) return true;
    }
    return false;
}

HoldDecision scene_hold_step(SceneWait& wait, bool has_content, std::uint32_t now) {
    HoldDecision d;
    // The wait is left as it is, so scene_waited_ms can still report its length afterwards.
    if (has_content) return d;
    if (!wait.waiting_for_content) {
        wait.waiting_for_content = true;
        wait.scene_wait_start = now;
        d.started = true;
    }
    // Unsigned subtraction survives the tick count wrapping: start 0xFFFFFF00 and now 0x100 give
    // 512 ms. The hold ends at exactly 8000 ms.
    d.hold = now - wait.scene_wait_start < scene_hold_limit_ms;
    return d;
}

std::uint32_t scene_waited_ms(const SceneWait& wait, std::uint32_t now) {
    return wait.waiting_for_content ? now - wait.scene_wait_start : 0;
}

void copy_rects(const std::uint32_t* from, std::uint32_t* to, const PresentRect* rects, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const PresentRect& r = rects[i];
        // A rectangle reaching outside the frame is skipped whole, not clipped.
        if (!rect_in_frame(r) || r.left == r.right) continue;
        const std::size_t bytes = static_cast<std::size_t>(r.right - r.left) * 4;
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * hd_frame_width + r.left;
            std::memcpy(to + at, from + at, bytes);
        }
    }
}

bool compose_rects(const ComposeInputs& in, const PresentRect* rects, unsigned count, std::uint32_t* next) {
    // Without a usable base picture, pixels outside the rectangles would be undefined or out of
    // date, so one rectangle must cover everything by itself.
    if (!in.frame_valid || in.holding) {
        bool whole = false;
        for (unsigned i = 0; i < count; ++i)
            whole = whole || (rects[i].left <= 0 && rects[i].top <= 0 &&
                              rects[i].right >= static_cast<std::int32_t>(hd_frame_width) &&
                              rects[i].bottom >= static_cast<std::int32_t>(hd_frame_height));
        if (!whole) return false;
    }
    // The base goes in first because the rectangles are laid over it.
    if (in.native_committed && in.committed && in.committed->pixels)
        hd_render_normalize(*in.committed, next, hd_frame_pitch);
    else if (in.frame)
        std::memcpy(next, in.frame, hd_frame_pitch * hd_frame_height);
    copy_rects(in.work, next, rects, count);
    return true;
}

bool PresentLogCadence::due(std::uint32_t presents, std::uint32_t replacements) {
    // A change during the countdown restarts it at 20.
    if (replacements != replacement_logged) {
        replacement_logged = replacements;
        replacement_presents = 20;
    }
    bool log = presents < 11 || presents % 120 == 0;
    // The countdown also runs down on presents that would be logged anyway.
    if (replacement_presents) {
        --replacement_presents;
        log = true;
    }
    return log;
}

StretchMode choose_stretch(std::uint32_t width, std::uint32_t height, std::int32_t dst_width, std::int32_t dst_height) {
    if (dst_width == static_cast<std::int32_t>(width) && dst_height == static_cast<std::int32_t>(height))
        return StretchMode::one_to_one;
    return StretchMode::own_bilinear;
}

// Side bars span only the picture's height, while top and bottom bars take the full width, so
// corners are painted once. For a 1920 x 1080 client and a 1440 x 1080 picture at x 240, the left
// bar is 0-240, the right 1680-1920, and the other two are empty.
Bars letterbox_bars(const PresentRect& c, const PresentRect& d) {
    Bars b;
    b.left = {c.left, d.top, d.left, d.bottom};
    b.right = {d.right, d.top, c.right, d.bottom};
    b.top = {c.left, c.top, c.right, d.top};
    b.bottom = {c.left, d.bottom, c.right, c.bottom};
    return b;
}

std::string native_surface_line(const HdRenderStats& s) {
    char line[192];
    std::snprintf(line, sizeof line,
                  "native-surface backing=%ux%u viewport=%ux%u bits=%u pitch=%ld rgb=%08x/%08x/%08x bgrx=%u\n",
                  static_cast<unsigned>(s.backing_width), static_cast<unsigned>(s.backing_height),
                  static_cast<unsigned>(s.viewport_width), static_cast<unsigned>(s.viewport_height),
                  static_cast<unsigned>(s.bits), static_cast<long>(s.pitch), static_cast<unsigned>(s.red_mask),
                  static_cast<unsigned>(s.green_mask), static_cast<unsigned>(s.blue_mask), static_cast<unsigned>(s.bgrx));
    return line;
}

namespace {

// The mask's lowest set bit and its run length; false for a mask that is 0, not one
// contiguous run, or longer than 16 bits.
bool mask_run(std::uint32_t mask, unsigned& shift, unsigned& length) {
    // A zero mask has no set bit to end the shift loop below.
    if (!mask) return false;
    shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const std::uint32_t run = mask >> shift;
    // Adding 1 to an unbroken run clears all its bits: 0x1F & 0x20 is 0, but 0x5 & 0x6 is 4.
    if (run & (run + 1)) return false;  // a gap in the run
    length = 0;
    while ((run >> length) & 1) ++length;
    return length <= 16;
}

}  // namespace

bool native_surface_usable(const NativeSurface& s, std::uint32_t vw, std::uint32_t vh) {
    if (!s.pixels || vw < 1 || vh < 1 || vw > 4096 || vh > 4096 || vw > s.width || vh > s.height) return false;
    if (s.width > 16384 || s.height > 16384) return false;
    if ((s.bits != 16 && s.bits != 24 && s.bits != 32) || !s.rgb) return false;
    unsigned shift = 0, length = 0;
    for (std::uint32_t m : {s.red_mask, s.green_mask, s.blue_mask})
        if (!mask_run(m, shift, length)) return false;
    if ((s.red_mask & s.green_mask) || (s.red_mask & s.blue_mask) || (s.green_mask & s.blue_mask)) return false;
    const std::int64_t row = static_cast<std::int64_t>(vw) * (s.bits / 8);
    // A negative pitch means rows run backwards in memory, so its size is what counts. Widening
    // before negating keeps the lowest 32-bit value representable.
    const std::int64_t pitch = s.pitch < 0 ? -static_cast<std::int64_t>(s.pitch) : s.pitch;
    return pitch >= row && pitch <= 65536;
}

namespace {

// One channel's conversion, its mask's shift and range worked out once per read.
struct Channel {
    std::uint32_t mask, shift, max;
    explicit Channel(std::uint32_t m) : mask(m), shift(0), max(1) {
        unsigned length = 0, s = 0;
        mask_run(m, s, length);
        shift = s;
        // At least 1, because the conversion divides by it.
        max = (m >> s) ? m >> s : 1;
    }
    // Adding half of `max` rounds to nearest: 16 in a 5-bit channel gives (4080 + 15) / 31 = 132,
    // and 31 gives 255. Masks of at most 16 bits keep the product within 32 bits.
    std::uint32_t operator()(std::uint32_t p) const { return (((p & mask) >> shift) * 255 + max / 2) / max; }
};

std::uint32_t load(const unsigned char* p, unsigned bytes) {
    std::uint32_t v = 0;
    switch (bytes) {
    case 4: std::memcpy(&v, p, 4); break;
    // Built byte by byte, since a 4-byte read would run past the row's last pixel.
    case 3: v = p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16; break;
    default: std::memcpy(&v, p, 2); break;
    }
    return v;
}

}  // namespace

bool convert_native_pixels(const NativeSurface& s, std::uint32_t vw, std::uint32_t vh, std::uint32_t* dst) {
    const unsigned bytes = s.bits / 8;
    const bool fast = s.bits == 32 && s.red_mask == 0xFF0000u && s.green_mask == 0xFF00u && s.blue_mask == 0xFFu;
    const Channel red(s.red_mask), green(s.green_mask), blue(s.blue_mask);
    for (std::uint32_t y = 0; y < vh; ++y) {
        // The signed offset lets a negative pitch step backwards from `pixels`, which points at
        // the top row.
        const unsigned char* row = s.pixels + static_cast<std::ptrdiff_t>(y) * s.pitch;
        std::uint32_t* out = dst + static_cast<std::size_t>(y) * vw;
        if (fast) {
            for (std::uint32_t x = 0; x < vw; ++x) {
                std::uint32_t p;
                std::memcpy(&p, row + 4 * x, 4);
                out[x] = p | 0xFF000000u;
            }
            continue;
        }
        for (std::uint32_t x = 0; x < vw; ++x) {
            const std::uint32_t p = load(row + x * bytes, bytes);
            out[x] = 0xFF000000u | red(p) << 16 | green(p) << 8 | blue(p);
        }
    }
    return fast;
}
