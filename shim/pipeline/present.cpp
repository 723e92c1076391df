#include "shim/pipeline/present.h"

#include "shim/core/display.h"
#include "shim/core/entry_guard.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/diag/detail_log.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/match_panel.h"
#include "shim/pipeline/motion.h"
#include "shim/pipeline/present_draw.h"
#include "shim/pipeline/present_surface.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>

std::atomic<long> presenting{0};

namespace {

using u32 = std::uint32_t;

// The three 1024 x 768 pictures, allocated once and never freed.
struct Frames {
    u32* next_frame = nullptr;  // the picture being composed
    u32* work_frame = nullptr;  // a freshly read picture
    u32* frame = nullptr;       // the last picture shown
    // A whole picture is committed by exchanging next_frame and frame: next_frame then
    // holds an older picture until it is brought up to date for a partial update.
    bool next_stale = false;
};
Frames* frames() {
    static Frames* f = [] {
        auto* made = new (std::nothrow) Frames;
        if (!made) return made;
        const std::size_t n = static_cast<std::size_t>(hd_frame_width) * hd_frame_height;
        made->next_frame = new (std::nothrow) u32[n];
        made->work_frame = new (std::nothrow) u32[n];
        made->frame = new (std::nothrow) u32[n];
        if (!made->next_frame || !made->work_frame || !made->frame) return static_cast<Frames*>(nullptr);
        return made;
    }();
    return f;
}

// Native-resolution pictures: `incoming` receives a read-back; when shown it is exchanged
// with `committed`.
NativePicture incoming, committed;

PresentCounts counts;
bool native_committed = false;
bool plain_synced = false;
std::uint32_t missed_at_present = 0;
std::uint32_t scene_wait_start = 0;
PresentLogCadence cadence;
thread_local bool in_repaint = false;

std::uint32_t (*clock_tick)() = nullptr;
u32 tick() { return clock_tick ? clock_tick() : GetTickCount(); }

HdRenderStats snapshot() {
    HdRenderStats s;
    hd_render_get_stats(&s);
    return s;
}

const PresentRect* as_rects(const HdRegion* r) { return reinterpret_cast<const PresentRect*>(r); }
static_assert(sizeof(HdRegion) == sizeof(PresentRect), "the same four edges");

// The picture kept for repaints and holds: the committed native one at its size, else the
// last frame.
struct Picture {
    const u32* pixels;
    u32 width, height;
};
Picture kept() {
    if (native_committed && committed.pixels && committed.width && committed.height)
        return {committed.pixels, committed.width, committed.height};
    return {frames()->frame, hd_frame_width, hd_frame_height};
}

// Draws a picture into the window: through the visible surface, else (unless the back
// buffer is itself the visible surface) through a plain window device context.
bool output(const Picture& p, u32* surface_status = nullptr) {
    const u32 status = hd_render_present_frame(game_window, p.pixels, p.width, p.height, p.width * 4);
    if (surface_status) *surface_status = status;
    if (status == 0) return true;
    if (!present_needs_dc_fallback(status)) return false;
    HDC dc = GetDC(game_window);
    if (!dc) return false;
    const u32 drawn = hd_render_draw_frame_dc(game_window, dc, p.pixels, p.width, p.height, p.width * 4, false);
    ReleaseDC(game_window, dc);
    return drawn == 0;
}

// Step 10: keep the window's layout and wait for the renderer's blit on the visible surface.
u32 window_sync() {
    if (display_ensure_window(game_window) && check_window) reinterpret_cast<void(__cdecl*)()>(check_window)();
    return hd_render_wait_native_present();
}

void post_first_frame() {
    if (queue_fullscreen && game_window && !IsIconic(game_window) && PostMessageW(game_window, startup_message, 0, 0))
        queue_fullscreen = false;
}

struct Timer {
    double start = perf_now();
    double lap() {
        const double now = perf_now(), d = now - start;
        start = now;
        return d;
    }
};

bool present_step(const HdRegion* rects, const char* cause, unsigned count, bool native_flag) {
    Frames* f = frames();
    if (!f) return false;
    Timer timer;
    ++counts.presents;
    const bool was_plain = plain_synced;
    plain_synced = false;
    HdRenderStats snap = snapshot();

    RecoveryState rs{need_recovery, recovery_after, missed_at_present, unmirrored_since_finish};
    const bool recovery = update_recovery(rs, snap);
    need_recovery = rs.need_recovery;
    recovery_after = rs.recovery_after;
    missed_at_present = rs.missed_at_present;
    unmirrored_since_finish = rs.unmirrored_since_finish;

    const bool full_frame = is_full_frame(as_rects(rects), count);
    bool native = native_flag || force_native || recovery;
    const unsigned n = full_frame ? 0 : count;

    SourceInputs in;
    in.holding = holding_frame;
    in.native_committed = native_committed;
    in.plain_synced = was_plain;
    in.native = native;
    in.full_frame = full_frame;
    in.frame_valid = frame_valid;
    in.awaiting_scene = awaiting_scene;
    PresentSource source = choose_source(in);

    // A whole frame read into work_frame would be copied into next_frame unchanged: it is
    // read there directly (one 3 MiB copy less per present).
    u32* const whole = full_frame ? f->next_frame : f->work_frame;
    bool ready = false;
    switch (source) {
    case PresentSource::partial_hd:
        if (f->next_stale) {
            std::memcpy(f->next_frame, f->frame, hd_frame_pitch * hd_frame_height);
            f->next_stale = false;
        }
        ready = hd_render_copy_regions(f->next_frame, rects, n) != 0;
        break;
    case PresentSource::native_full:
        ready = hd_render_capture(&incoming);
        if (ready) match_compose(incoming);
        break;
    case PresentSource::work_native:
        ready = hd_render_copy_native_frame(whole, hd_frame_width, hd_frame_height, hd_frame_pitch);
        break;
    case PresentSource::work_drag:
    case PresentSource::work_shadow:
        ready = hd_render_copy_frame(whole, hd_frame_width, hd_frame_height, hd_frame_pitch) != 0;
        break;
    }
    if (!ready && !native) {
        // The HD frame could not be read: the native picture instead.
        native = true;
        source = PresentSource::work_native;
        ready = hd_render_copy_native_frame(whole, hd_frame_width, hd_frame_height, hd_frame_pitch);
    }

    bool proceed = ready;
    if (ready && (source == PresentSource::work_native || source == PresentSource::work_shadow)) {
        if (!full_frame) {
            ComposeInputs c{f->work_frame, f->frame, &committed, native_committed, frame_valid, holding_frame};
            proceed = compose_rects(c, as_rects(rects), n, f->next_frame);
        }
    }
    const bool shows_incoming = source == PresentSource::native_full;
    Picture picture = shows_incoming ? Picture{incoming.pixels, incoming.width, incoming.height}
                                     : Picture{f->next_frame, hd_frame_width, hd_frame_height};

    // The scene hold: a re-initialised screen that is still black keeps the last picture.
    bool holding = false;
    if (proceed && native && awaiting_scene && frame_valid) {
        SceneWait wait{waiting_for_content, scene_wait_start};
        const bool content = scene_has_content(picture.pixels, picture.width, picture.height, picture.width * 4u);
        const HoldDecision d = scene_hold_step(wait, content, tick());
        waiting_for_content = wait.waiting_for_content;
        scene_wait_start = wait.scene_wait_start;
        if (d.started) {
            r3_log(log_file, "match transition holding loading frame at present=%u\n", counts.presents);
            r3_log_flush(log_file);
        }
        if (d.hold) {
            holding = true;
            picture = kept();
        }
    }
    const double copy_ms = timer.lap();

    u32 sync = 0, primary = 0xFFFFFFFFu;  // primary: the visible surface's status, -1 without output
    bool shown = false;
    double sync_ms = 0, output_ms = 0;
    if (proceed) {
        sync = window_sync();
        sync_ms = timer.lap();
        // While a slider is dragged, the strip the game redraws on each move waits for the
        // motion timer, and a present that changes nothing is not drawn.
        MotionOutput motion = MotionOutput::present;
        if (source == PresentSource::partial_hd && !holding)
            motion = motion_present_decision(f->next_frame, f->frame, as_rects(rects), n);
        if (motion != MotionOutput::present) {
            if (motion == MotionOutput::defer) motion_deferred(tick(), counts.presents, as_rects(rects)[0]);
            shown = true;
        } else {
            // The line-up overlay composes into HD pictures that are neither native nor held.
            if (!shows_incoming && !holding) picture.pixels = lineup_compose(picture.pixels);
            shown = output(picture, &primary);
        }
        output_ms = timer.lap();
    }

    if (shown) {
        if (!holding) {
            native_committed = shows_incoming;
            if (shows_incoming) {
                std::swap(incoming, committed);
            } else if (source == PresentSource::partial_hd) {
                copy_rects(f->next_frame, f->frame, as_rects(rects), n);
            } else {
                // All of next_frame becomes the last frame: the two exchange places instead
                // of 3 MiB being copied.
                std::swap(f->frame, f->next_frame);
                f->next_stale = true;
            }
        }
        plain_synced = !holding && !native && !shows_incoming;
        holding_frame = holding;
        frame_valid = true;
        if (!holding) post_first_frame();
        if (native) ++counts.fallback_presents;
        else ++hd_presents;
        if (native && awaiting_scene && !holding) {
            const u32 waited = scene_waited_ms(SceneWait{waiting_for_content, scene_wait_start}, tick());
            awaiting_scene = false;
            waiting_for_content = false;
            r3_log(log_file, "match transition native output at present=%u waited_ms=%lu\n", counts.presents,
                   static_cast<unsigned long>(waited));
            r3_log_flush(log_file);
        }
    }

    snap = snapshot();
    if (cadence.due(counts.presents, snap.replacements)) {
        r3_log(log_file,
               "present=%u cause=%s ready=%d native=%d lines=%d sync=%08x primary=%08x recovery=%d boundary=%u "
               "paint_events=%u replacements=%u hd=%u fallback=%u textures=%u bitmap=%u fill=%u line=%u blit=%u "
               "cpu_refresh=%u missed=%u complex=%u main=%ux%u full=%u native_error=%08x opaque=%u\n",
               counts.presents, cause ? cause : "", ready ? 1 : 0, native ? 1 : 0, ready ? 768 : 0,
               static_cast<unsigned>(sync), static_cast<unsigned>(primary),
               need_recovery ? 1 : 0, static_cast<unsigned>(recovery_after), counts.paint_events,
               static_cast<unsigned>(snap.replacements), static_cast<unsigned>(hd_presents), counts.fallback_presents,
               static_cast<unsigned>(snap.textures), static_cast<unsigned>(snap.bitmap), static_cast<unsigned>(snap.fill),
               static_cast<unsigned>(snap.line), static_cast<unsigned>(snap.blit), static_cast<unsigned>(snap.cpu_refresh),
               static_cast<unsigned>(snap.missed), static_cast<unsigned>(snap.complex),
               static_cast<unsigned>(snap.main_width), static_cast<unsigned>(snap.main_height),
               static_cast<unsigned>(snap.full), static_cast<unsigned>(snap.native_error),
               static_cast<unsigned>(snap.opaque));
        r3_log_flush(log_file);
        if (perf_enabled && perf_records < perf_record_limit) {
            ++perf_records;
            r3_log(log_file, "perf present input=%u copy_ms=%.3f window_sync_ms=%.3f output_ms=%.3f hd=%d success=%d\n",
                   perf_active_input, copy_ms, sync_ms, output_ms, native ? 0 : 1, shown ? 1 : 0);
        }
    } else if (perf_enabled && perf_active_input && perf_records < perf_record_limit) {
        ++perf_records;
        r3_log(log_file, "perf present input=%u copy_ms=%.3f window_sync_ms=%.3f output_ms=%.3f hd=%d success=%d\n",
               perf_active_input, copy_ms, sync_ms, output_ms, native ? 0 : 1, shown ? 1 : 0);
    }
    return shown;
}

}  // namespace

bool paint_regions(const HdRegion* rects, const char* cause, unsigned count, bool native) {
    if (in_screen_init || !attached || !game_window) return false;
    long expected = 0;
    if (!presenting.compare_exchange_strong(expected, 1)) return false;  // a present or a repaint runs
    bool shown = false;
    // `presenting` must be released whatever happens inside.
    shim_guard("present", [&] { shown = present_step(rects, cause, count, native); });
    presenting.exchange(0);
    return shown;
}

int try_primary_hd(const HdRegion* rects, std::uint32_t count) {
    if (!rects || count == 0) return 1;
    const DWORD error = GetLastError();
    bool shown = paint_regions(rects, "primary-frame-instead-of-native", count, false);
    if (!shown && holding_frame) shown = show_held_frame();
    if (shown) ++counts.primary_commits;
    SetLastError(error);
    return shown ? 1 : 0;
}

int present_and_paint(const char* cause, present_fn real, bool full_frame) {
    const DWORD entry = GetLastError();
    if (!attached) {
        // The shim is off: the game's own picture, with the layout kept and the deferred
        // full-screen mode applied after the first presented frame.
        if (game_window && display_ensure_window(game_window) && check_window)
            reinterpret_cast<void(__cdecl*)()>(check_window)();
        SetLastError(entry);
        const int result = real();
        const DWORD after = GetLastError();
        if (result) post_first_frame();
        SetLastError(after);
        return result;
    }
    shim_guard(cause, [] { portrait_override_refresh(); });
    const u32 commits = counts.primary_commits;
    const u32 native_before = snapshot().native_primary;
    SetLastError(entry);
    const int result = real();
    const DWORD after = GetLastError();
    shim_guard(cause, [&] {
        if (counts.primary_commits == commits) {
            if (snapshot().native_primary == native_before) {
                repaint_committed();
            } else {
                // The native picture reached the screen: draw over it.
                if (!holding_frame && !awaiting_scene) frame_valid = false;
                paint_regions(nullptr, cause, 0, !full_frame);
            }
        }
    });
    SetLastError(after);
    return result;
}

bool repaint_committed() {
    if (holding_frame) return show_held_frame();
    if (!frame_valid || !attached || !game_window || !frames()) return false;
    long expected = 0;
    if (!presenting.compare_exchange_strong(expected, 2)) return false;
    motion_pending.store(0);
    in_repaint = true;
    plain_synced = false;
    bool shown = false;
    // Called from the window procedure and the timers: `presenting` and `in_repaint` must
    // be released whatever happens inside.
    shim_guard("repaint", [&] {
        window_sync();
        Picture p = kept();
        if (!native_committed) p.pixels = lineup_compose(p.pixels);
        shown = output(p);
    });
    in_repaint = false;
    presenting.exchange(0);
    return shown;
}

bool show_held_frame() {
    if (!game_window || !frames()) return false;
    Picture p = kept();
    if (!native_committed) p.pixels = lineup_compose(p.pixels);
    HDC dc = GetDC(game_window);
    if (!dc) return false;
    const u32 status = hd_render_draw_frame_dc(game_window, dc, p.pixels, p.width, p.height, p.width * 4, false);
    ReleaseDC(game_window, dc);
    return status == 0;
}

void present_clear_plain_synced() { plain_synced = false; }
bool present_native_committed() { return native_committed; }
const std::uint32_t* present_frame() { return frames() ? frames()->frame : nullptr; }
const NativePicture& present_committed() { return committed; }

PresentCounts present_counts() { return counts; }
void present_count_paint_event() { ++counts.paint_events; }

double perf_now() {
    if (!perf_enabled || perf_frequency <= 0) return 0.0;
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(perf_frequency);
}

void present_set_clock(std::uint32_t (*t)()) { clock_tick = t; }
std::uint32_t present_now() { return tick(); }

void register_primary_override() { hd_render_set_primary_override(try_primary_hd); }
