/*
 * Turns a wheel message into scroll messages or clicks posted to the game. mouse_wheel_handle
 * filters messages and calls handle_wheel, which checks the context, takes the game's locks, finds
 * the control under the pointer and works out its scroll bar. Lists, sliders and drop-downs get
 * their whole burst at once; other bars are stepped through the shared pending record, whose timer
 * calls pending_tick, which feeds a wheel message with no delta back into mouse_wheel_handle. The
 * busy and pumping flags keep one step from starting inside another. mouse_wheel_init must run
 * first, since no wheel message is handled until it has set enabled.
 */
#include "shim/comfort/mouse_wheel.h"

#include "shim/comfort/game_checks.h"
#include "shim/comfort/wheel_rules.h"
#include "shim/core/display.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Game build constants of the supported build (1.40).
constexpr std::uint32_t kScreenPointer = 0x1C6BF4C;
constexpr std::uint32_t kUiActiveFlag = 0x8EABCC;
constexpr std::uint32_t kUiLock = 0x4154, kCaptureLock = 0x4144, kCapturedControl = 0x4140;
constexpr std::uint32_t kLockConstruct = 0x7E0D3A, kLockTry = 0x7E0D34, kLockRelease = 0x7E0D2E;
constexpr std::uint32_t kActiveRoot = 0x7B2824, kObjectById = 0x7B0BA4, kChildAtPoint = 0x7B427C,
                        kPostToControl = 0x7B0D4E;
// Class markers and the fields used.
constexpr std::uint32_t kListBox = 0x7A7A16, kScrollBar = 0x7AC39E, kSlider = 0x7AB52E, kNumberField = 0x7AE81C,
                        kDropDown = 0x799FFB, kComboBox = 0x798978;
// Compared with the object's class table address itself; the markers above are compared with a
// value stored inside that table.
constexpr std::uint32_t kDropDownTable = 0x835F2C;
constexpr std::uint32_t kListBar = 0x560, kBarAxis = 0x104, kBarMin = 0x138, kBarMax = 0x13C, kBarPos = 0x194,
                        kNumberType = 0x24, kDropOwner = 0xB4, kComboList = 0xDC;
constexpr int kAncestorSteps = 32;
constexpr UINT kStepMs = 15;
constexpr unsigned kLoggedMessages = 20;

// ---- the game's functions through thiscall adapters ------------------------------------

alignas(16) std::uint8_t lock_objects[2][64];

using lock_construct_fn = void*(__attribute__((thiscall))*)(void*, std::uint32_t, std::uint32_t);
using lock_try_fn = std::uint32_t(__attribute__((thiscall))*)(void*, std::uint32_t);
using lock_release_fn = void(__attribute__((thiscall))*)(void*);
using active_root_fn = std::uint32_t(__cdecl*)();
using object_by_id_fn = std::uint32_t(__attribute__((thiscall))*)(std::uint32_t, std::uint32_t);
using child_at_point_fn = std::uint32_t(__attribute__((thiscall))*)(std::uint32_t, std::int32_t, std::int32_t, std::uint32_t);
using post_fn = std::uint32_t(__attribute__((thiscall))*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                                          std::uint32_t);
template <class F>
F at(std::uint32_t address) {
    return reinterpret_cast<F>(static_cast<std::uintptr_t>(address));
}

bool game_lock_try(int slot, std::uint32_t sync) {
    void* lock = lock_objects[slot];
    // Each try builds a fresh lock object in the slot, so a slot must not be tried again before
    // its release: the zeroing would wipe the object that game_lock_release hands back to the
    // game.
    std::memset(lock, 0, sizeof lock_objects[slot]);
    at<lock_construct_fn>(kLockConstruct)(lock, sync, 0);
    return at<lock_try_fn>(kLockTry)(lock, 0) != 0;
}
void game_lock_release(int slot) { at<lock_release_fn>(kLockRelease)(lock_objects[slot]); }
std::uint32_t game_active_root() { return at<active_root_fn>(kActiveRoot)(); }
std::uint32_t game_object_by_id(std::uint32_t screen, std::uint32_t id) { return at<object_by_id_fn>(kObjectById)(screen, id); }
std::uint32_t game_child_at_point(std::uint32_t root, std::int32_t x, std::int32_t y) {
    return at<child_at_point_fn>(kChildAtPoint)(root, x, y, 1);
}
bool game_post(std::uint32_t screen, std::uint32_t id, std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    return at<post_fn>(kPostToControl)(screen, id, message, wparam, lparam) != 0;
}
const WheelGameCalls kGameCalls = {game_lock_try, game_lock_release, game_active_root, game_object_by_id,
                                   game_child_at_point, game_post};
std::atomic<const WheelGameCalls*> calls{&kGameCalls};

// ---- module state ----------------------------------------------------------------------

r3_log_stream* log_stream = nullptr;
bool enabled = false, numeric_enabled = false, content_enabled = false, trace = false;
bool busy = false, pumping = false;
unsigned events = 0;
WheelNotchAccumulator notches_acc;
// The smooth scroll under way, carried from one timer tick to the next. The window, bar and root
// ids tell whether a later message still concerns the same scroll.
struct Pending {
    bool active = false;
    WheelPendingSteps steps;
    int code = -1;
    HWND window = nullptr;
    UINT message = 0;
    std::uint32_t bar_id = 0, root_id = 0;
    UINT_PTR timer = 0;
} pending;

// On when set to a value beginning with "1" (a value is at most 32,767 characters).
bool switch_on(const char* name) {
    static char value[32768];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    // n is 0 for an unset variable and at least the buffer size for a value that does not fit, so
    // both count as off. Only the first character matters: 10 is on, 01 is off.
    return n > 0 && n < sizeof value && value[0] == '1';
}

void cancel_pending() {
    // The timer has no window, so its id is the only handle to it and must be used before the
    // reset clears it.
    if (pending.timer) KillTimer(nullptr, pending.timer);
    pending = {};
}

bool cancels(UINT m) {
    switch (m) {
        case WM_DESTROY: case WM_KILLFOCUS: case WM_CANCELMODE: case WM_KEYDOWN: case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_XBUTTONDOWN:
        case WM_CAPTURECHANGED: case WM_MOUSELEAVE:
            return true;
        default:
            return false;
    }
}

// ---- reading the game's objects --------------------------------------------------------

bool read_u32(std::uint32_t address, std::uint32_t& v) { return game_read_u32(address, v); }
std::uint32_t u32_or_0(std::uint32_t address) {
    std::uint32_t v = 0;
    return read_u32(address, v) ? v : 0;
}

bool live(std::uint32_t object) {
    std::uint8_t snapshot[wheel_object_size];
    return object && game_read(object, snapshot, sizeof snapshot) && mouse_wheel_object_live(snapshot, sizeof snapshot);
}
std::uint32_t class_table(std::uint32_t object) { return u32_or_0(object); }
// The object's first 32 bits point to its class table, and the marker is read from inside that
// table. live runs first, so a null or unreadable address is turned down before its table is
// followed.
bool of_class(std::uint32_t object, std::uint32_t marker) {
    std::uint32_t m = 0;
    return live(object) && read_u32(class_table(object) + wheel_marker_offset, m) && m == marker;
}
std::uint32_t parent_of(std::uint32_t object) { return u32_or_0(object + wheel_parent_offset); }
std::uint32_t id_of(std::uint32_t object) { return u32_or_0(object + wheel_id_offset); }

// Every object from `object` up through the parents is live until `ancestor` is met (true)
// or a null parent ends the walk (true only without an ancestor).
bool ancestors_live(std::uint32_t object, std::uint32_t ancestor) {
    // At most 33 objects are visited (steps 0 to 32). A chain of parents that loops or runs deeper
    // leaves object non-null, and the answer is false.
    for (int step = 0; step <= kAncestorSteps && object; ++step) {
        if (!live(object)) return false;
        if (ancestor && object == ancestor) return true;
        object = parent_of(object);
    }
    return !object && !ancestor;
}

bool inside(std::uint32_t object, std::int32_t x, std::int32_t y) {
    std::int32_t r[4];
    // Left and top belong to the rectangle, right and bottom do not: from 10 to 20, x = 10 and 19
    // are inside and 20 is outside.
    return game_read(object + wheel_rect_offset, r, sizeof r) && x >= r[0] && y >= r[1] && x < r[2] && y < r[3];
}

UINT wheel_lines() {
    UINT lines = 3;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
    return lines;
}

// ---- one wheel message -----------------------------------------------------------------

struct Outcome {
    std::int32_t x = -1, y = -1, delta = 0;
    std::uint32_t root = 0, hit = 0, bar = 0, id = 0, axis = 0;
    int code = -1, notches = 0;
    unsigned queued = 0;
    int handled = 0;
    const char* stage = "context";
};

Outcome& done(Outcome& o, int handled, const char* stage) {
    o.handled = handled;
    o.stage = stage;
    return o;
}

// Releases the game's locks and clears busy whichever way the handling ends.
struct HeldLocks {
    // Each flag is set only after its lock was obtained. The capture lock, taken second, is
    // released first; busy falls only with the UI lock, so a message that never got that lock
    // leaves it alone.
    const WheelGameCalls* c;
    bool ui = false, capture = false;
    ~HeldLocks() {
        if (capture) c->lock_release(1);
        if (ui) {
            c->lock_release(0);
            busy = false;
        }
    }
};

void drop_down(Outcome& o, const WheelGameCalls* c, HeldLocks&, std::uint32_t screen, std::uint32_t root,
               std::uint32_t captured, bool shift, bool tilt) {
    cancel_pending();
    const std::uint32_t list = captured <= 0x3FFF ? c->object_by_id(screen, captured) : 0;
    o.hit = list;
    const std::uint32_t owner = list ? u32_or_0(list + kDropOwner) : 0;
    // The list and its combo box must name each other: the list's owner field leads to the combo
    // box, whose list field must lead back. This ties the two addresses together before the list's
    // geometry is used.
    if (!list || !of_class(list, kDropDown) || class_table(list) != kDropDownTable || id_of(list) != captured ||
        !inside(list, o.x, o.y) || !of_class(owner, kComboBox) || u32_or_0(owner + kComboList) != list ||
        parent_of(list) != owner || !ancestors_live(list, root) || !ancestors_live(owner, 0)) {
        done(o, 0, "popup-capture");
        return;
    }
    std::uint8_t snapshot[wheel_popup_snapshot];
    WheelPopupGeometry g;
    if (shift || tilt || !game_read(list, snapshot, sizeof snapshot) ||
        !mouse_wheel_popup_decode(snapshot, sizeof snapshot, &g)) {
        done(o, 0, "popup-scrollbar");
        return;
    }
    const UINT lines = wheel_lines();
    if (lines == 0) {
        done(o, 0, "popup-scrollbar");
        return;
    }
    o.bar = list;
    o.id = captured;
    o.notches = mouse_wheel_notches(notches_acc, id_of(root), captured, 0, GetTickCount(), o.delta);
    if (o.notches == 0) {
        done(o, 1, "popup-fractional");
        return;
    }
    const bool page = lines == WHEEL_PAGESCROLL;
    // A page is one row less than is visible, but at least one row: 8 visible rows give 7, 1 gives
    // 1. Otherwise the line setting is capped at 3, so 2 notches with a setting of 5 ask for 2 * 3
    // = 6 clicks, before the limit of wheel_max_steps.
    const std::int32_t per = page ? (g.visible_rows - 1 > 1 ? g.visible_rows - 1 : 1) : (lines < 3 ? static_cast<std::int32_t>(lines) : 3);
    std::int32_t clicks = std::abs(o.notches) * per;
    if (clicks > wheel_max_steps) clicks = wheel_max_steps;
    const std::int32_t y = o.notches > 0 ? g.up_y : g.down_y;
    const std::uint32_t at_arrow = static_cast<std::uint32_t>(y) << 16 | (static_cast<std::uint32_t>(g.arrow_x) & 0xFFFF);
    for (std::int32_t i = 0; i < clicks; ++i) {
        if (!c->post(screen, captured, WM_LBUTTONUP, 0, at_arrow)) break;
        ++o.queued;
    }
    done(o, 1, "popup-queue");
}

enum class Kind { list, bar, slider, numeric, pane };

// Each check that fails ends the message with the name of its stage. In a replay from pending_tick
// delta is 0, and the steps come from the pending record instead.
Outcome handle_wheel(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Outcome o;
    o.delta = static_cast<std::int16_t>(HIWORD(wparam));
    const WORD keys = LOWORD(wparam);
    const bool tilt = message == WM_MOUSEHWHEEL, shift = (keys & MK_SHIFT) != 0, replay = pumping;
    // 1. Context: no button or Ctrl, no Alt, the window in front and enabled, the point on the picture.
    POINT p{static_cast<std::int16_t>(LOWORD(lparam)), static_cast<std::int16_t>(HIWORD(lparam))};
    // 0x7B covers the mouse buttons and Ctrl but not MK_SHIFT (4), so Shift is let through. The
    // point arrives in screen coordinates and is signed, because a monitor left of or above the
    // main one has negative ones.
    if ((keys & 0x7B) || GetKeyState(VK_MENU) < 0 || GetForegroundWindow() != GetAncestor(window, GA_ROOT) ||
        !IsWindowEnabled(window) || !ScreenToClient(window, &p) ||
        !display_map_window_client(window, p.x, p.y, &o.x, &o.y))
        return done(o, 0, "context");
    // 2. The game's interface must be up.
    std::uint32_t screen = 0, active = 0;
    if (!read_u32(kScreenPointer, screen) || !screen || !read_u32(kUiActiveFlag, active) || !active)
        return done(o, 0, "inactive-ui");
    // Loaded once, so that the locks are released through the same table that took them even if
    // mouse_wheel_set_game_calls swaps it meanwhile.
    const WheelGameCalls* c = calls.load();
    HeldLocks held{c};
    // 3. The UI lock, only tried: the game is never kept waiting.
    if (!c->lock_try(0, screen + kUiLock)) return done(o, 0, "input-lock");
    held.ui = true;
    // Until held goes out of scope, a wheel message that arrives inside one of the game's calls is
    // turned away by mouse_wheel_handle, so the lock slots are not rebuilt while in use.
    busy = true;
    // 4.
    const std::uint32_t root = c->active_root();
    o.root = root;
    if (!live(root)) return done(o, 0, "root");
    const std::uint32_t root_id = id_of(root);
    // 5., 6. A control holding the mouse capture: an open drop-down list.
    if (!c->lock_try(1, screen + kCaptureLock)) return done(o, 0, "capture-lock");
    held.capture = true;
    std::uint32_t captured = 0;
    if (!read_u32(screen + kCapturedControl, captured)) return done(o, 0, "capture-lock");
    if (captured != 0) {
        drop_down(o, c, held, screen, root, captured, shift, tilt);
        return o;
    }
    // No control holds the mouse, so the capture lock goes back before the game searches its
    // children. Clearing the flag keeps the destructor from releasing it twice.
    c->lock_release(1);
    held.capture = false;
    // 7. The control under the pointer.
    if (!inside(root, o.x, o.y)) return done(o, 0, "capture-lock");
    const std::uint32_t hit = c->child_at_point(root, o.x, o.y);
    o.hit = hit;
    if (!live(hit) || !ancestors_live(hit, root)) return done(o, 0, "hit");
    // 8. The scroll bar (or slider) it scrolls.
    std::uint32_t target = 0;
    Kind kind = Kind::bar;
    if (of_class(hit, kListBox)) {
        target = u32_or_0(hit + kListBar), kind = Kind::list;
    } else if (of_class(hit, kScrollBar)) {
        target = hit, kind = Kind::bar;
    } else if (of_class(hit, kSlider)) {
        target = hit, kind = Kind::slider;
    } else if (numeric_enabled && of_class(hit, kNumberField)) {
        const std::uint32_t parent = parent_of(hit);
        const std::uint32_t offset =
            parent ? mouse_wheel_numeric_offset(class_table(parent), u32_or_0(hit + kNumberType) & 0xFFFF) : 0;
        // Here the bar lies inside the parent object, at parent + offset, rather than behind a
        // pointer. Its parent field must match before it becomes the target.
        if (offset && parent_of(parent + offset) == parent) target = parent + offset, kind = Kind::numeric;
    } else if (content_enabled && !tilt && live(hit)) {
        // tilt is false in this branch, so Shift alone decides the second argument. Unlike the
        // number field, the offset leads to a pointer, and the bar behind it must name hit as its
        // parent.
        const std::uint32_t offset = mouse_wheel_content_offset(class_table(hit), shift || tilt);
        const std::uint32_t bar = offset ? u32_or_0(hit + offset) : 0;
        if (bar && parent_of(bar) == hit) target = bar, kind = Kind::pane;
    }
    o.bar = target;
    if (!target || !(kind == Kind::slider ? of_class(target, kSlider) : of_class(target, kScrollBar)) ||
        !ancestors_live(target, root))
        return done(o, 0, "control-type");
    o.id = id_of(target);
    // 9.
    const std::uint32_t parent = parent_of(target);
    if (!parent || ((kind == Kind::list || kind == Kind::pane) && parent != hit)) return done(o, 0, "parent");
    // 10. Position, range and axis.
    bool horizontal = false;
    std::int32_t position = 0;
    if (kind == Kind::slider) {
        std::uint8_t snapshot[wheel_slider_snapshot];
        std::int32_t lo = 0, hi = 0;
        if (!game_read(target, snapshot, sizeof snapshot) ||
            !mouse_wheel_slider_decode(snapshot, sizeof snapshot, &horizontal, &position, &lo, &hi))
            return done(o, 0, "slider-mode-range");
    } else {
        std::uint32_t axis = 0, lo = 0, hi = 0, pos = 0;
        // The axis is the high half of the field: 0x00010000 is horizontal, 0 in the high half is
        // vertical, and a greater value is turned down.
        if (!read_u32(target + kBarAxis, axis) || (axis >> 16) > 1) return done(o, 0, "axis");
        if (!read_u32(target + kBarMin, lo) || !read_u32(target + kBarMax, hi) || !read_u32(target + kBarPos, pos) ||
            !(static_cast<std::int32_t>(lo) < static_cast<std::int32_t>(hi)))
            return done(o, 0, "range");
        horizontal = (axis >> 16) == 1;
        position = static_cast<std::int32_t>(pos);
    }
    o.axis = horizontal ? 1 : 0;
    // 11. The tilt wheel and Shift + wheel scroll only horizontal targets.
    if ((tilt || shift) && !horizontal) return done(o, 0, "axis");
    // 12. A pending scroll of something else ends here.
    if (pending.active && (pending.steps.root != root || pending.steps.target != target || pending.bar_id != o.id ||
                           pending.root_id != root_id || pending.window != window || pending.steps.axis != o.axis ||
                           kind == Kind::list || kind == Kind::slider)) {
        cancel_pending();
        // A replay has no notches of its own, so once the record is cleared there is nothing left
        // to post. A real message goes on and may start a new scroll.
        if (replay) return done(o, 0, "axis");
    }
    // 13.
    const UINT lines = wheel_lines();
    if (lines == 0) return done(o, 0, "preferences");
    const bool page = lines == WHEEL_PAGESCROLL;
    // 14., 15.
    const std::uint32_t now = GetTickCount();
    if (!replay) o.notches = mouse_wheel_notches(notches_acc, root_id, o.id, o.axis, now, o.delta);
    o.code = mouse_wheel_scroll_code(horizontal, tilt, o.notches, page || kind == Kind::slider);
    const UINT scroll = horizontal ? WM_HSCROLL : WM_VSCROLL;
    const std::uint32_t parent_id = id_of(parent);
    // 16. List boxes and sliders at once.
    if (kind == Kind::list || kind == Kind::slider) {
        if (o.notches == 0) return done(o, 1, "fractional");
        // A list gets up to 3 messages a notch; a slider or a page setting gets 1. So 2 notches
        // with a setting of 3 post 6 to a list and 2 to a slider.
        const unsigned per = kind == Kind::list && !page ? (lines < 3 ? lines : 3) : 1;
        const unsigned count = static_cast<unsigned>(std::abs(o.notches)) * per;
        // The message goes to the bar's parent, with the position high, the code low and the bar's
        // id as lparam: position 5 and code 1 give 0x00050001. The position was read once, so the
        // whole burst carries the same one.
        const std::uint32_t w = static_cast<std::uint32_t>(position) << 16 | static_cast<std::uint32_t>(o.code & 0xFFFF);
        for (unsigned i = 0; i < count; ++i) {
            if (!c->post(screen, parent_id, scroll, w, o.id)) break;
            ++o.queued;
        }
        return done(o, 1, "queue");
    }
    // 17. Plain scroll bars smoothly, one step at a time.
    if (o.notches == 0 && !pending.active) return done(o, 1, "fractional");
    if (!replay && o.notches != 0) pending.code = o.code;
    // pending.code stays -1 until a real message has brought a notch. It serves only as this
    // guard, as the posted code is worked out again below from the direction of the pending steps.
    if (pending.code < 0) return done(o, 0, "fractional");
    const int go = mouse_wheel_pending_step(pending.steps, root, target, o.axis, position, now, o.notches);
    pending.active = true;
    if (!go && pending.steps.remaining == 0 && !pending.steps.in_flight) {
        cancel_pending();
        return done(o, 1, "pending");
    }
    pending.window = window, pending.message = message, pending.bar_id = o.id, pending.root_id = root_id;
    // One repeating timer serves the whole scroll, so it is made only once. Without a window
    // Windows picks the id, which pending_tick later compares.
    if (!pending.timer) {
        pending.timer = SetTimer(nullptr, 0, kStepMs, pending_tick);
        if (!pending.timer) {
            cancel_pending();
            return done(o, 0, "pending");
        }
    }
    if (!go) return done(o, 1, "pending");
    o.code = mouse_wheel_scroll_code(horizontal, false, pending.steps.direction, page);
    const std::uint32_t w = static_cast<std::uint32_t>(position) << 16 | static_cast<std::uint32_t>(o.code & 0xFFFF);
    if (c->post(screen, parent_id, scroll, w, o.id)) ++o.queued;
    return done(o, 1, "queue");
}

void log_outcome(const Outcome& o) {
    if (!log_stream) return;
    // Without trace a message is logged only when handled and among the first 20. Replays do not
    // raise events, so the steps that follow the 20th message are logged too.
    if (!trace && !(o.handled && events <= kLoggedMessages)) return;
    r3_log(log_stream,
           "wheel x=%d y=%d delta=%d root=%p hit=%p bar=%p id=%u axis=%u code=%d notches=%d queued=%u handled=%d "
           "stage=%s\n",
           o.x, o.y, o.delta, reinterpret_cast<void*>(static_cast<std::uintptr_t>(o.root)),
           reinterpret_cast<void*>(static_cast<std::uintptr_t>(o.hit)),
           reinterpret_cast<void*>(static_cast<std::uintptr_t>(o.bar)), o.id, o.axis, o.code, o.notches, o.queued,
           o.handled, o.stage);
}

}  // namespace

void mouse_wheel_set_game_calls(const WheelGameCalls* c) { calls.store(c ? c : &kGameCalls); }

WheelSwitches mouse_wheel_switches() { return {enabled, numeric_enabled, content_enabled, trace}; }
bool mouse_wheel_pending() { return pending.active; }

void mouse_wheel_init(r3_log_stream* log) {
    cancel_pending();
    log_stream = log;
    enabled = numeric_enabled = content_enabled = trace = false;
    busy = pumping = false;
    events = 0;
    notches_acc = {};
    trace = switch_on("R3HD_WHEEL_TRACE");
    // An empty region list fails, with 0 as the address, so absent build data switches a feature
    // off rather than leaving it unproved.
    auto passes = [](const std::vector<GameRegion>& regions, std::uint32_t* failed) {
        if (regions.empty()) {
            if (failed) *failed = 0;
            return false;
        }
        for (const GameRegion& r : regions) {
            std::uint32_t crc = 0;
            if (!game_region_crc(r.address, r.length, crc) || crc != r.crc) {
                if (failed) *failed = r.address;
                return false;
            }
        }
        return true;
    };
    if (!switch_on("R3HD_DISABLE_WHEEL") && game_at_image_base()) {
        std::uint32_t failed = 0;
        // The core regions decide whether the wheel works at all. The content and number-field
        // checks are separate: a mismatch there turns off just that kind of control.
        if (!passes(game_check_regions("core"), &failed)) {
            r3_log(log, "wheel signature mismatch at %08x\n", failed);
        } else {
            content_enabled = passes(game_check_regions("content"), nullptr);
            enabled = true;
            numeric_enabled = passes(game_check_regions("numeric"), nullptr);
        }
    }
    r3_log(log,
           "mouse wheel enabled=%d numeric-labels=%d (verified v1.40 UI engine; "
           "list/scrollbar/mode8-slider/captured-combo targeting)\n",
           enabled ? 1 : 0, numeric_enabled ? 1 : 0);
    r3_log_flush(log);
}

int mouse_wheel_handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (pending.active && cancels(message)) cancel_pending();
    // Windows hands out WM_TIMER only when no other message waits, so a stream of mouse moves
    // could hold the steps back; a move therefore runs the tick itself. It passes the timer's own
    // id to get past the check in pending_tick.
    if (message == WM_MOUSEMOVE && pending.active && !busy && !pumping) pending_tick(nullptr, WM_TIMER, pending.timer, 0);
    if (message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL) return 0;
    if (!enabled || busy) return 0;
    // The Windows calls made on the way may change the thread's last error; the caller finds it as
    // it was.
    const DWORD error = GetLastError();
    if (!pumping) ++events;
    const Outcome o = handle_wheel(window, message, wparam, lparam);
    log_outcome(o);
    SetLastError(error);
    return o.handled;
}

void mouse_wheel_shutdown() {
    enabled = false;
    cancel_pending();
}

void CALLBACK pending_tick(HWND, UINT, UINT_PTR id, DWORD) {
    // KillTimer does not remove a WM_TIMER already queued, so a tick from an earlier timer can
    // still arrive; its id no longer matches and it is dropped.
    if (!pending.active || id != pending.timer || busy || pumping) return;
    POINT p;
    if (!GetCursorPos(&p)) {
        cancel_pending();
        return;
    }
    // The keys are read afresh, so Ctrl or a button held now fails the context check. Such an
    // early return leaves the pending record alone, and the next tick tries again.
    WORD keys = 0;
    if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
    if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
    if (GetKeyState(VK_XBUTTON1) < 0) keys |= MK_XBUTTON1;
    if (GetKeyState(VK_XBUTTON2) < 0) keys |= MK_XBUTTON2;
    pumping = true;
    // The zero high word makes delta 0. The target is looked up anew at the current cursor
    // position on each step, so a pointer that has moved to another scroll bar ends the scroll.
    mouse_wheel_handle(pending.window, pending.message, MAKEWPARAM(keys, 0),
                       MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    pumping = false;
}
