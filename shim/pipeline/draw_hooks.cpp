// The hooks written into the renderer's method tables. Each runs the renderer's own routine
// first, with the game's arguments, and then replays the operation at 8/5 scale onto the
// destination's shadow; a hook whose mirroring fails still returns the routine's result and
// only raises missed.
#include "shim/pipeline/draw_hooks.h"

#include "shim/pipeline/texture_registry.h"
#include "shim/core/entry_guard.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/pipeline/coverage.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/match_panel.h"
#include "shim/pipeline/refresh.h"
#include "shim/pipeline/sgl_hooks.h"
#include "shim/pipeline/upscale.h"

#include <windows.h>

#include <cstring>

namespace {

using u32 = std::uint32_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// Objects, textures and methods of the renderer are handled as 32-bit words; the detour through
// uintptr_t makes the casts between word and pointer explicit.
const void* ptr(u32 a) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a)); }
u32 addr(const void* p) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)); }

// The drawing state lies in the renderer's image, proved readable at attachment.
u32& state(u32 offset) { return *reinterpret_cast<u32*>(static_cast<std::uintptr_t>(sgl.base + offset)); }
// One byte of the drawing state. A write through `state` at the same offset would also change the
// three bytes after it.
unsigned char& state_byte(u32 offset) {
    return *reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(sgl.base + offset));
}

OpaqueCoverage coverage_map;
// Null until one is set, and then primary_hook sends every draw to the native routine.
hd_primary_override primary_override = nullptr;
SglHookCounts counts;
u32 vblank_waits = 0;

// ---- the replay clipper -------------------------------------------------------------------

constexpr u32 replay_clip_capacity = 512;

// Stands in for the renderer's clipper object during a replay. The method table pointer must stay
// the first word, because callers reach the methods through it, as walk_clipper does with the real
// one.
struct ReplayClipper {
    const void* const* vt;
    u32 count;
    // 0 means no walk has begun, and clip_next then returns null.
    u32 cursor;  // 1-based
    RECT rects[replay_clip_capacity];
};
void __attribute__((thiscall)) clip_reset(ReplayClipper*) {}
int __attribute__((thiscall)) clip_first(ReplayClipper* c) {
    c->cursor = 1;
    return c->count != 0;
}
// Hands out the rectangles in order and then null. With count 2, cursor 1 gives rects[0], cursor 2
// gives rects[1], and cursor 3 is past the count and ends the walk.
const RECT* __attribute__((thiscall)) clip_next(ReplayClipper* c) {
    if (c->cursor == 0 || c->cursor > c->count) return nullptr;
    return &c->rects[c->cursor++ - 1];
}
int __attribute__((thiscall)) clip_intersects(ReplayClipper* c) { return c->count != 0; }
// The slot order is fixed by the callers: walk_clipper uses slot 0 as reset, 1 as first and 2 as
// next on the renderer's own clippers.
const void* const clip_vt[4] = {reinterpret_cast<const void*>(&clip_reset), reinterpret_cast<const void*>(&clip_first),
                                reinterpret_cast<const void*>(&clip_next), reinterpret_cast<const void*>(&clip_intersects)};
ReplayClipper replay_clipper{clip_vt, 0, 0, {}};

using reset_fn = void(__attribute__((thiscall)) *)(void*);
using first_fn = int(__attribute__((thiscall)) *)(void*);
using next_fn = const RECT*(__attribute__((thiscall)) *)(void*);

// Walks the renderer's current clipper through its own methods; false when an object or
// rectangle is unreadable or more than `limit` come.
template <class F>
bool walk_clipper(u32 limit, F each) {
    const u32 c = state(sgl.layout.clipper);
    if (!c || !memory_readable(ptr(c), 4)) return false;
    const u32 vt = *static_cast<const u32*>(ptr(c));
    if (!memory_readable(ptr(vt), 12)) return false;
    const u32* m = static_cast<const u32*>(ptr(vt));
    void* object = const_cast<void*>(ptr(c));
    reinterpret_cast<reset_fn>(static_cast<std::uintptr_t>(m[0]))(object);
    // An empty clipper is a success with no rectangles, not a failure.
    if (!reinterpret_cast<first_fn>(static_cast<std::uintptr_t>(m[1]))(object)) return true;
    u32 n = 0;
    while (const RECT* r = reinterpret_cast<next_fn>(static_cast<std::uintptr_t>(m[2]))(object)) {
        // The limit is tested before the callback, so a callback may append to an array of `limit`
        // entries unchecked. On a false return, the rectangles before the bad one have already
        // been handed out.
        if (++n > limit || !memory_readable(r, sizeof *r)) return false;
        each(*r);
    }
    return true;
}

// ---- the replay -----------------------------------------------------------------------------

struct SavedState {
    // The state words a replay redirects, as the game had set them. The clip values here stay in
    // logical 640 x 480 units, which `cover` relies on.
    u32 source, dest, clipper, clip_mode;
    i32 clip[4], second[4];
    unsigned char byte;
    u32 word;
    // The HD texture locked for the replay, or 0 while none is; end_replay unlocks only when it is
    // set.
    u32 locked;
};

void save(SavedState& s) {
    const SglLayout& l = sgl.layout;
    s.source = state(l.blit_source);
    s.dest = state(l.draw_target);
    s.clipper = state(l.clipper);
    s.clip_mode = state(l.clip_mode);
    std::memcpy(s.clip, &state(l.clip_rect), 16);
    std::memcpy(s.second, &state(l.second_rect), 16);
    s.byte = state_byte(l.state_byte);
    s.word = state(l.state_word);
    s.locked = 0;
}

// Must write back every field that `save` reads, otherwise the game's next draw would go on with
// the replay's HD target or clip.
void restore(const SavedState& s) {
    const SglLayout& l = sgl.layout;
    state(l.blit_source) = s.source;
    state(l.draw_target) = s.dest;
    state(l.clipper) = s.clipper;
    state(l.clip_mode) = s.clip_mode;
    std::memcpy(&state(l.clip_rect), s.clip, 16);
    std::memcpy(&state(l.second_rect), s.second, 16);
    state_byte(l.state_byte) = s.byte;
    state(l.state_word) = s.word;
}

bool lock_plain(u32 texture, u32 mode) {
    return reinterpret_cast<int(__cdecl*)(u32, u32*, u32)>(sgl.lock_texture)(texture, nullptr, mode) != 0;
}

// Points the drawing state at the HD shadow. It can fail halfway, with the texture already locked,
// so the caller must run end_replay after a false return too.
bool begin_replay(const ShadowEntry& dst, SavedState& st, const ShadowEntry* src, bool force_region) {
    save(st);
    if (!lock_plain(dst.hd_texture, 2)) return false;
    st.locked = dst.hd_texture;
    const SglLayout& l = sgl.layout;
    // Bit 1 of the clip mode means clipping by region. Op::blt_rc forces this path because its
    // shape comes from the clipper whatever the mode says.
    if (force_region || (st.clip_mode & 2u)) {
        replay_clipper.count = 0;
        replay_clipper.cursor = 0;
        // The walk must come before the clipper word is replaced below, since walk_clipper reads
        // that word to find the game's clipper. The capacity passed as limit keeps the append
        // within `rects`.
        const bool ok = walk_clipper(replay_clip_capacity, [](const RECT& r) {
            replay_clipper.rects[replay_clipper.count++] = RECT{hd(r.left), hd(r.top), hd(r.right), hd(r.bottom)};
        });
        if (!ok) return false;
        state(l.clipper) = addr(&replay_clipper);
        ++stats.complex;
    }
    // Fills and lines have no source shadow and keep the game's source word.
    state(l.blit_source) = src ? src->hd_texture : st.source;
    state(l.draw_target) = dst.hd_texture;
    i32 mapped[4];
    // The clip rectangle needs the same scale as the coordinates: 0, 0, 640, 480 becomes 0, 0,
    // 1024, 768. The clip mode itself stays as the game set it.
    for (int i = 0; i < 4; ++i) mapped[i] = hd(st.clip[i]);
    std::memcpy(&state(l.clip_rect), mapped, 16);
    for (int i = 0; i < 4; ++i) mapped[i] = hd(st.second[i]);
    std::memcpy(&state(l.second_rect), mapped, 16);
    // Zero for the replay only; `restore` brings the game's value back.
    state_byte(l.state_byte) = 0;
    return true;
}

// Works after any outcome of begin_replay, because `save` runs first there and `locked` stays 0
// when the lock failed.
void end_replay(const SavedState& st) {
    restore(st);
    if (st.locked) renderer_unlock(st.locked);
}

u32 call(unsigned row, u32 object, const u32* args) { return sgl_call_routine(sgl_routine[row], object, args); }

// The handle 0xFFFFFFFF names the current back buffer; `resolve` turns it into the object, so that
// it can be compared with a draw's target.
u32 back_buffer() { return resolve(0xFFFFFFFFu); }

// After a replayed opaque draw onto the current back buffer.
void cover(u32 object, i32 x, i32 y, i32 w, i32 h, const SavedState& st) {
    if (object != back_buffer()) return;
    // Taken from the saved state, because the live clip rectangle still holds HD values until
    // end_replay has run.
    const LogicalRect clip{st.clip[0], st.clip[1], st.clip[2], st.clip[3]};
    if (coverage_map.draw(stats, object, x, y, w, h, st.clip_mode, clip)) ++stats.full;
}

// Tells by the object's first word, its method table, whether it is one of the two hardware
// classes. `known` skips the memory check for an object that already has a shadow.
bool hardware_class(u32 object, bool known) {
    if (!known && !memory_readable(ptr(object), 4)) return false;
    const u32 cls = *static_cast<const u32*>(ptr(object));
    return cls == sgl.base + sgl.layout.hardware_class[0] || cls == sgl.base + sgl.layout.hardware_class[1];
}

// Decides whether a bitmap counts towards coverage. A doubtful case answers false, so the screen
// is not reported as fully covered on the strength of a draw that may have let the old picture
// through.
bool bitmap_opaque(const ShadowEntry& src, i32 x) {
    if (x < 0) return false;
    switch (src.kind) {
    case ShadowKind::upsampled: {
        NativeTexture t;
        return renderer_record(src.native, &t, true) && (t.flags & 6u) == 0;
    }
    case ShadowKind::background: return true;
    // The sprite's own pixels are not enough: with a constant colour of alpha 0x80 it would be
    // blended, so only alpha 0xFF counts.
    case ShadowKind::sprite: return src.opaque && (state(sgl.layout.constant_color) >> 24) == 0xFF;
    case ShadowKind::font: return false;
    }
    return false;
}

// Line coordinates arrive as float bit patterns in integer words, so they are copied to a float
// and multiplied by 8/5: 100.0 becomes 160.0.
float scaled(u32 word) {
    float v;
    std::memcpy(&v, &word, 4);
    v *= 1.6f;
    return v;
}
u32 float_word(float v) {
    u32 w;
    std::memcpy(&w, &v, 4);
    return w;
}

enum class Op { bitmap, fill, line, blt, blt_rc };

// The common pattern of the mirrored operations.
u32 mirrored(Op op, unsigned system_row, unsigned hardware_row, u32 object, const u32* args, bool& called) {
    // While depth is set, hooks entered from the calls below only forward, which keeps the replay
    // from being mirrored again.
    depth = 1;
    ShadowEntry* dst = ensure(object);
    const bool copying = op == Op::bitmap || op == Op::blt || op == Op::blt_rc;
    // Read before the native routine runs, so that the shadow belongs to the source the game chose
    // for this draw.
    const u32 source = state(sgl.layout.blit_source);
    ShadowEntry* src = copying ? ensure(source) : nullptr;
    // The native draw goes to the hardware routine only when the target's class calls for it.
    // Blits pass the same row twice and skip the class test.
    const unsigned row = hardware_row != system_row && hardware_class(object, dst != nullptr) ? hardware_row : system_row;
    // A glyph of a match label is drawn re-laid out in place of the game's draw.
    u32 result = 0;
    if (!(op == Op::bitmap && match_draw_code() >= 4 &&
          match_label_draw(row, object, source, args, row == hardware_row, dst != nullptr, src != nullptr, &result)))
        result = call(row, object, args);
    // Set as soon as the draw is done: if anything later fails, sgl_hook_dispatch must not draw a
    // second time.
    called = true;
    // The match ticker's bitmap places the TV panel (the native draw stays as it is).
    if (op == Op::bitmap && match_draw_code() == 1)
        match_bitmap_drawn(object, source, state(sgl.layout.clip_mode), args, row == hardware_row);
    // Without both shadows there is nothing to replay. A region blit of a surface onto itself is
    // not replayed either.
    if (!dst || (copying && !src) || (op == Op::blt_rc && src == dst)) {
        ++stats.missed;
    } else {
        SavedState st;
        if (!begin_replay(*dst, st, src, op == Op::blt_rc)) {
            ++stats.missed;
        } else {
            // A scaled copy; `args` keeps the logical values, which `cover` needs after the
            // replay.
            u32 a[8];
            std::memcpy(a, args, sizeof a);
            const auto i = [&](unsigned k) { return static_cast<i32>(args[k]); };
            const auto map = [&](unsigned k) { a[k] = static_cast<u32>(hd(i(k))); };
            // Only geometry is scaled. A bitmap has just a position, as its size comes from the HD
            // source; a blit has source x and y, target x and y, width and height; a region blit
            // has none, its rectangles being scaled in begin_replay. A fill at 10, 20 of 30 x 40
            // becomes 16, 32 of 48 x 64.
            switch (op) {
            case Op::bitmap: map(0); map(1); break;
            case Op::fill: map(0); map(1); map(2); map(3); break;
            case Op::line: for (unsigned k = 0; k < 4; ++k) a[k] = float_word(scaled(args[k])); break;
            case Op::blt: for (unsigned k = 0; k < 6; ++k) map(k); break;
            case Op::blt_rc: break;
            }
            // The shadow is always drawn with the system row, even when the native target took the
            // hardware one.
            call(system_row, dst->hd_texture, a);
            switch (op) {
            case Op::bitmap:
                ++stats.bitmap;
                if (bitmap_opaque(*src, i(0)))
                    cover(object, i(0), i(1), static_cast<i32>(src->width), static_cast<i32>(src->height), st);
                break;
            case Op::fill:
                ++stats.fill;
                cover(object, i(0), i(1), i(2), i(3), st);
                break;
            case Op::line: ++stats.line; break;
            case Op::blt:
            case Op::blt_rc: ++stats.blit; break;
            }
        }
        // Also reached after a failed begin_replay, which may have left the state changed and the
        // texture locked.
        end_replay(st);
    }
    depth = 0;
    return result;
}

// The word below the first argument is the call's return address. Comparing it with the place
// inside the exported routine tells the game's calls from the renderer's internal ones.
bool from_export(const u32* args, u32 offset) { return args[-1] == sgl.base + offset; }

// Records nested locks made through the export, so that unlock_hook knows whether the game could
// write. A failed lock changes no record, and internal locks are just forwarded.
u32 lock_hook(unsigned row, u32 object, const u32* args, bool& called) {
    if (!from_export(args, sgl.layout.lock_return)) {
        called = true;
        return call(row, object, args);
    }
    depth = 1;
    const u32 result = call(row, object, args);
    called = true;
    if (result) {
        if (ShadowEntry* e = prepare_shadow(object)) {
            const u32 level = e->lock_depth++;
            // One bit per nesting level. A write lock followed by a read lock gives depth 2 and
            // mask 1. Levels from 32 up are counted but have no bit, since the shift would be
            // undefined.
            if ((args[1] & 2u) && level < 32) e->write_mask |= 1u << level;
        }
    }
    depth = 0;
    return result;
}

u32 unlock_hook(unsigned row, u32 object, const u32* args, bool& called) {
    if (!from_export(args, sgl.layout.unlock_return)) {
        called = true;
        return call(row, object, args);
    }
    depth = 1;
    // Uses `find`, not `ensure`: an unlock must not create a shadow for an object that was never
    // tracked.
    ShadowEntry* e = shadows().find(object);
    bool wrote = false;
    if (e && e->lock_depth) {
        // Undoes the newest level first: for a write lock with a read lock inside it, the first
        // unlock reports no write and the second one does.
        const u32 level = --e->lock_depth;
        if (level < 32) {
            wrote = (e->write_mask >> level) & 1u;
            e->write_mask &= ~(1u << level);
        }
    }
    const u32 result = call(row, object, args);
    called = true;
    if (wrote && e) {
        // Runs after the native unlock, because pipeline_refresh locks the native texture itself.
        // A written sprite loses its HD texture, while an upsampled one is rebuilt from the new
        // pixels at once.
        if (e->kind == ShadowKind::sprite) {
            shadows().drop_hd(*e);
        } else if (e->kind == ShadowKind::upsampled && e->hd_texture) {
            if (pipeline_refresh(*e)) ++stats.cpu_refresh;
            else ++stats.missed;
        }
    }
    depth = 0;
    return result;
}

// Waits for the beginning of the vertical blank through the DirectDraw object behind the
// renderer's wrapper; false when it cannot be reached.
bool primary_sync() {
    const u32 wrapper = state(sgl.layout.ddraw_wrapper);
    if (!wrapper || !memory_readable(ptr(wrapper), 4)) return false;
    const u32 dd = *static_cast<const u32*>(ptr(wrapper));
    if (!dd || !memory_readable(ptr(dd), 4)) return false;
    const u32 vt = *static_cast<const u32*>(ptr(dd));
    // The wait is slot 22 of the DirectDraw method table, so 23 entries must be readable.
    if (!memory_readable(ptr(vt), 23 * 4)) return false;
    using wait_fn = long(__stdcall*)(void*, unsigned long, void*);
    const auto wait = reinterpret_cast<wait_fn>(static_cast<std::uintptr_t>(static_cast<const u32*>(ptr(vt))[22]));
    // The result is not looked at; true from primary_sync means that the wait was called.
    wait(const_cast<void*>(ptr(dd)), 1 /* DDWAITVB_BLOCKBEGIN */, nullptr);
    ++vblank_waits;
    return true;
}

// Clips to the logical screen and then scales. x = -10 with w = 50 gives 0 to 40, so 0 to 64 in
// HD. The sums are 64-bit to avoid overflow, and a rectangle wholly outside comes out empty.
HdRegion primary_rect(i32 x, i32 y, i32 w, i32 h) {
    const i32 l = x < 0 ? 0 : (x > 640 ? 640 : x), t = y < 0 ? 0 : (y > 480 ? 480 : y);
    const i64 r0 = static_cast<i64>(x) + w, b0 = static_cast<i64>(y) + h;
    const i32 r = static_cast<i32>(r0 > 640 ? 640 : (r0 < l ? l : r0)), b = static_cast<i32>(b0 > 480 ? 480 : (b0 < t ? t : b0));
    return HdRegion{hd(l), hd(t), hd(r), hd(b)};
}

// Offers a copy from the back buffer to the screen to the override. If any condition fails or the
// override declines, the native routine draws instead.
u32 primary_hook(bool rc, unsigned row, u32 object, const u32* args, bool& called) {
    const SglLayout& l = sgl.layout;
    const u32 screen = state(l.screen_object_pointer);
    const u32 flags = rc ? args[0] : args[6];
    // The flags are a draw's last argument in the rectangle form and the first in the region form;
    // values above 3 go native.
    bool eligible = object == screen && screen && primary_override && flags <= 3 &&
                    state(l.blit_source) == back_buffer() && state_byte(l.primary_block_byte) == 0;
    HdRegion rects[replay_clip_capacity];
    u32 n = 0;
    if (eligible && !rc) {
        const i32 sx = static_cast<i32>(args[0]), sy = static_cast<i32>(args[1]), dx = static_cast<i32>(args[2]),
                  dy = static_cast<i32>(args[3]), w = static_cast<i32>(args[4]), h = static_cast<i32>(args[5]);
        // The override receives target regions only, so a copy that moves the picture cannot be
        // expressed and goes native.
        eligible = sx == dx && sy == dy && dx >= 0 && dy >= 0 && w >= 0 && h >= 0 &&
                   static_cast<i64>(dx) + w <= 0x7FFFFFFF && static_cast<i64>(dy) + h <= 0x7FFFFFFF;
        if (eligible) rects[n++] = primary_rect(dx, dy, w, h);
    } else if (eligible) {
        // Mode 3 has both clip bits set, so each region rectangle is also cut to the clip
        // rectangle.
        const bool exact = state(l.clip_mode) == 3;
        i32 clip[4];
        std::memcpy(clip, &state(l.clip_rect), 16);
        eligible = walk_clipper(replay_clip_capacity, [&](const RECT& r) {
            i32 L = r.left, T = r.top, R = r.right, B = r.bottom;
            if (exact) {
                L = L > clip[0] ? L : clip[0];
                T = T > clip[1] ? T : clip[1];
                R = R < clip[2] ? R : clip[2];
                B = B < clip[3] ? B : clip[3];
            }
            // Empty pieces are dropped without making the draw ineligible; the override may
            // therefore be called with n = 0.
            if (R <= L || B <= T) return;
            const HdRegion m = primary_rect(L, T, R - L, B - T);
            if (m.right > m.left && m.bottom > m.top) rects[n++] = m;
        });
    }
    bool waited = false;
    // Bit 1 of the flags asks for the vertical blank. It is waited for before the override shows
    // anything; if it cannot be reached, the native routine takes the whole draw.
    if (eligible && (flags & 2u)) {
        waited = primary_sync();
        eligible = waited;
    }
    // Accepted: the native routine is not run at all, and the game receives 0 as the result.
    if (eligible && primary_override(rects, n)) {
        called = true;
        return 0;
    }
    if (object == screen) ++stats.native_primary;
    called = true;
    // The wait has already been made, so a declined draw goes to fixed row 13 or 12 in place of
    // `row`.
    if (waited) return call(rc ? 13 : 12, object, args);
    return call(row, object, args);
}

// These operations are forwarded and never replayed. `missed` is raised only when the call may
// have changed a picture, so an empty rectangle or a target that is its own source is left out.
u32 hardware_hook(SglHook hook, unsigned row, u32 object, const u32* args, bool& called) {
    const u32 result = call(row, object, args);
    called = true;
    const bool not_source = object != state(sgl.layout.blit_source);
    switch (hook) {
    case SglHook::hardware_blt:
        if (not_source && static_cast<i32>(args[4]) >= 1 && static_cast<i32>(args[5]) >= 1) ++stats.missed;
        break;
    case SglHook::hardware_blt_rc:
        if (not_source) ++stats.missed;
        break;
    default:
        if (args[0] & 1u) ++stats.missed;  // a colour clear
        break;
    }
    return result;
}

// Picks the handler by the kind in the layout. The row pairs are the system and hardware routines
// of one operation; mirrored() chooses between them by the target's class, not by the row that
// fired.
u32 run_hook(unsigned row, u32 object, const u32* args, bool& called) {
    switch (sgl.layout.rows[row].hook) {
    case SglHook::bitmap:
    case SglHook::hardware_bitmap: return mirrored(Op::bitmap, 2, 8, object, args, called);
    case SglHook::fill:
    case SglHook::hardware_fill: return mirrored(Op::fill, 3, 9, object, args, called);
    case SglHook::line:
    case SglHook::hardware_line: return mirrored(Op::line, 4, 10, object, args, called);
    case SglHook::blt: return mirrored(Op::blt, 5, 5, object, args, called);
    case SglHook::blt_rc: return mirrored(Op::blt_rc, 7, 7, object, args, called);
    case SglHook::lock: return lock_hook(row, object, args, called);
    case SglHook::unlock: return unlock_hook(row, object, args, called);
    case SglHook::primary_blt: return primary_hook(false, row, object, args, called);
    case SglHook::primary_blt_rc: return primary_hook(true, row, object, args, called);
    case SglHook::hardware_blt:
    case SglHook::hardware_blt_rc:
    case SglHook::hardware_clear: return hardware_hook(sgl.layout.rows[row].hook, row, object, args, called);
    }
    called = true;
    return call(row, object, args);
}

bool read_frame(std::uint32_t* pixels, u32 pitch, const HdRegion* regions, u32 count) {
    // 4096 is one row of 1024 pixels at 4 bytes. A read during a hook is refused, since the shadow
    // may be half drawn and the state redirected.
    if (!pixels || pitch < 4096 || !stats.attached || depth) return false;
    // All regions are checked before the first copy, so a bad one leaves the caller's buffer
    // untouched. Empty regions pass.
    for (u32 i = 0; regions && i < count; ++i) {
        const HdRegion& r = regions[i];
        if (r.left < 0 || r.left > r.right || r.right > 1024 || r.top < 0 || r.top > r.bottom || r.bottom > 768) return false;
    }
    depth = 1;
    bool ok = false;
    ShadowEntry* e = ensure(0xFFFFFFFFu);
    if (e) {
        stats.main_width = e->width;
        stats.main_height = e->height;
        LockedPixels lock;
        if (e->bytes_per_pixel == 4 && e->width >= 640 && e->height >= 480 && renderer_lock(e->hd_texture, 1, &lock)) {
            if (lock.width >= 1024 && lock.height >= 768 && lock.pitch >= 4096) {
                auto* out = reinterpret_cast<unsigned char*>(pixels);
                if (!regions) {
                    // Copied row by row because the two pitches may differ.
                    for (u32 y = 0; y < 768; ++y) std::memcpy(out + y * pitch, lock.rows + y * lock.pitch, 4096);
                } else {
                    for (u32 i = 0; i < count; ++i) {
                        const HdRegion& r = regions[i];
                        // A region lands at its own place in the buffer, not packed: with pitch
                        // 4096, left 100 and top 2 start at byte 2 * 4096 + 400 = 8592.
                        for (i32 y = r.top; y < r.bottom; ++y)
                            std::memcpy(out + y * pitch + 4 * r.left, lock.rows + y * lock.pitch + 4 * r.left,
                                        4u * static_cast<u32>(r.right - r.left));
                    }
                }
                ok = true;
            }
            renderer_unlock(e->hd_texture);
        }
    }
    depth = 0;
    return ok;
}

}  // namespace

// Entry point of the patched methods, with the table row, the object and a pointer to the stack
// arguments. Once past the forwarding test, it keeps the last-error value and catches failures
// around run_hook.
extern "C" std::uint32_t __cdecl sgl_hook_dispatch(unsigned row, std::uint32_t object, const std::uint32_t* args) {
    // With the stack 16-byte aligned at the call, the return address and the saved frame pointer
    // put this frame address at 8 modulo 16. Anything else is only counted.
    if ((reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) & 15u) != 8u) ++counts.misaligned;
    // While the shim is off (a start-up that failed after attaching) the hooks only forward.
    if (depth || row >= sgl_patch_rows || !stats.attached) {
        ++counts.passed;
        return call(row < sgl_patch_rows ? row : 0, object, args);
    }
    ++counts.worked;
    // Put back at the end, so the game sees the last-error value from before the draw whatever the
    // hook's work did to it.
    const DWORD error = GetLastError();
    bool called = false;
    u32 result = 0;
    // Nothing may unwind into the renderer or the game.
    if (!shim_guard("2D draw hook", [&] { result = run_hook(row, object, args, called); })) {
        // A failure can leave depth set, which would make every later hook just forward. `called`
        // then decides whether the native routine still has to run.
        depth = 0;
        if (!called) result = call(row, object, args);
    }
    SetLastError(error);
    return result;
}

// Rebuilds the HD texture from all the native pixels. Both textures are locked here, so the caller
// must have finished its own lock on the native one.
bool pipeline_refresh(ShadowEntry& e) {
    NativeTexture t;
    if (!e.hd_texture || !renderer_record(e.native, &t, true)) return false;
    LockedPixels native, hd_lock;
    if (!renderer_lock(e.native, 1, &native)) return false;
    if (!renderer_lock(e.hd_texture, 2, &hd_lock)) {
        renderer_unlock(e.native);
        return false;
    }
    const u32 bpp = t.bytes_per_pixel;
    const u32 hw = static_cast<u32>(hd(static_cast<i32>(e.width))), hh = static_cast<u32>(hd(static_cast<i32>(e.height)));
    // Sizes and pitches are proved before the upscalers run, as they work on raw rows and would
    // otherwise read or write past a texture that differs from its entry.
    bool ok = native.width == e.width && native.height == e.height && native.pitch >= e.width * bpp &&
              hd_lock.width >= hw && hd_lock.height >= hh && hd_lock.pitch >= hd_lock.width * bpp;
    if (ok) {
        PixelRows src{const_cast<unsigned char*>(native.rows), e.width, e.height, native.pitch};
        PixelRows dst{const_cast<unsigned char*>(hd_lock.rows), hw, hh, hd_lock.pitch};
        // Only 32-bit pixels may be interpolated: 8-bit ones are palette indices, whose averages
        // name unrelated colours. With flag 2 set, smoothing also needs at least 256 x 128 pixels,
        // all opaque.
        const bool smooth = bpp == 4 && (!(t.flags & 2u) || (e.width >= 256 && e.height >= 128 && all_opaque(src)));
        if (smooth) upscale_bilinear(src, dst);
        else upscale_nearest(src, dst, bpp);
        // The HD texture is a record of the shim's own making: its key follows the native one.
        std::memcpy(const_cast<void*>(ptr(e.hd_texture + 8)), &t.color_key, 4);
    }
    renderer_unlock(e.hd_texture);
    renderer_unlock(e.native);
    return ok && pipeline_sync_palette(e);
}

// Brings the HD texture's palette in line with the native one. True also when there is nothing to
// do, as for textures that are not 8-bit.
bool pipeline_sync_palette(ShadowEntry& e) {
    if (e.bytes_per_pixel != 1 || e.kind != ShadowKind::upsampled || !e.hd_texture) return true;
    NativeTexture t;
    if (!renderer_record(e.native, &t, true) || !t.palette) return false;
    // The memory check is made once per palette address; the colours are still compared on each
    // call, because they can change in place.
    if (t.palette != e.proved_palette) {
        if (!memory_readable(ptr(t.palette), native_palette_size)) return false;
        e.proved_palette = t.palette;
    }
    std::uint32_t want[256];
    std::memcpy(want, ptr(t.palette), sizeof want);
    // Entries of the key colour get a zero top byte: with key 0xFF00FF, 0xFFFF00FF becomes
    // 0x00FF00FF.
    if (t.color_keyed())
        for (std::uint32_t& v : want)
            if ((v & 0xFFFFFFu) == (t.color_key & 0xFFFFFFu)) v = t.color_key & 0xFFFFFFu;
    // The HD texture is a record the renderer made for the shim: its palette field is read
    // directly, the palette it names is proved once.
    const auto hd_palette = [&]() -> const void* {
        u32 p;
        std::memcpy(&p, static_cast<const unsigned char*>(ptr(e.hd_texture)) + 28, 4);
        if (!p) return nullptr;
        if (p != e.proved_hd_palette) {
            if (!memory_readable(ptr(p), native_palette_size)) return nullptr;
            e.proved_hd_palette = p;
        }
        return ptr(p);
    };
    const void* now = hd_palette();
    if (now && std::memcmp(now, want, sizeof want) == 0) return true;
    reinterpret_cast<int(__cdecl*)(u32, const std::uint32_t*)>(sgl.change_palette)(e.hd_texture, want);
    // Looked up again because the change may have given the texture another palette. Success is
    // judged by the colours found, not by the routine's result.
    now = hd_palette();
    return now && std::memcmp(now, want, sizeof want) == 0;
}

void hd_render_reset_coverage() { coverage_map.reset(stats); }

std::uint32_t pipeline_full_redraws() { return stats.full; }

int hd_render_copy_frame(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t pitch) {
    if (width != 1024 || height != 768) return 0;
    return read_frame(pixels, pitch, nullptr, 0) ? 1 : 0;
}

// The buffer must be laid out as a full 1024-pixel-wide frame, since the pitch is fixed at 4096. A
// null list is refused here because read_frame would take it for the whole frame.
int hd_render_copy_regions(std::uint32_t* pixels, const HdRegion* regions, std::uint32_t count) {
    if (!regions) return 0;
    return read_frame(pixels, 4096, regions, count) ? 1 : 0;
}

// Null takes the override away, and primary draws go native again.
void hd_render_set_primary_override(hd_primary_override f) { primary_override = f; }

SglHookCounts sgl_hook_counts() { return counts; }

std::uint32_t sgl_vblank_waits() { return vblank_waits; }
