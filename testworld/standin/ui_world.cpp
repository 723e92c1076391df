/*
 * Builds a small user interface in process memory at the addresses and field offsets the game is
 * expected to use, and keeps a Control record beside each object for lookup and behaviour.
 * build_scene must come first: it fills the jump slots with the functions below, creates the
 * controls, publishes the root and screen pointers and registers a message observer. Posts from
 * callers go into a queue, and one private window message later makes observe drain it. Each post
 * is then routed by id to a control's callback, which changes fields in the object and reports the
 * result through note.
 */
#include "testworld/standin/ui_world.h"

#include "testworld/standin/scene.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace standin_ui {
namespace {

// Object layout of the game (offsets from the object).
constexpr std::uint32_t kId = 32, kFlags = 64, kParent = 80, kRect = 84;
// child_at_point passes over an object without this bit, so whatever creates a control has to set
// it.
constexpr std::uint32_t kAlive = 1u << 28;
constexpr std::uint32_t kChildNode = 8;  // -> {0, front child}

// Private message that makes the game handle what was posted to its controls.
constexpr UINT kQueueMessage = WM_APP + 0x2A;
// With this many posts waiting, post_to_control refuses the next one and returns 0.
constexpr std::size_t kQueueLimit = 256;

// Keeps the id rather than a pointer, so the target is looked up again when the post is handled.
struct Posted {
    std::uint32_t id;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

HWND game_window = nullptr;
note_fn note_line = nullptr;
// Held through unique_ptr so that a Control keeps its address while the vector grows; callbacks
// capture these raw pointers. The order matters too, because child_at_point lets a later entry win
// over an earlier one of equal depth.
std::vector<std::unique_ptr<Control>> controls;
std::vector<Posted> queue;
// What active_root hands out. It starts out equal to root_control, but set_active_root changes
// this one alone.
Control* active = nullptr;
Control* root_control = nullptr;
std::uint8_t* screen_object = nullptr;
unsigned wheel_to_game = 0, posted_count = 0;

void note(const std::string& key, const std::string& value) {
    if (note_line) note_line(key, value);
}
void note(const std::string& key, long value) { note(key, std::to_string(value)); }

// Takes an absolute address, meaningful only with the image at its expected base; build_scene
// checks that before its first use of this.
std::uint32_t* global(std::uint32_t address) { return reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(address)); }

// VirtualAlloc hands out zero-filled pages, so a field nobody writes reads as 0. Returns null on
// failure, which callers must check.
std::uint8_t* allocate(std::size_t size) {
    return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

// ---- the game functions (thiscall: `this` in ECX, the callee pops the rest) ------------

struct SyncObject {
    std::uint32_t held;
};
// `locked` records whether this particular lock took the sync object, which may at the same time
// be held through another lock.
struct SingleLock {
    SyncObject* sync;
    std::uint32_t locked;
};

// Returns the object as a constructor does. The unused last parameter has to stay: under thiscall
// the callee pops the stack arguments, so dropping it would leave the caller's stack off by four
// bytes.
void* __attribute__((thiscall)) lock_construct(SingleLock* lock, SyncObject* sync, std::uint32_t) {
    lock->sync = sync;
    lock->locked = 0;
    return lock;
}
// Never waits: a missing or already held sync object gives 0 at once. `held` is a flag and not a
// count, so a second try through the same lock fails as well.
std::uint32_t __attribute__((thiscall)) lock_try(SingleLock* lock, std::uint32_t) {
    if (!lock->sync || lock->sync->held) return 0;
    lock->sync->held = 1;
    lock->locked = 1;
    return 1;
}
// Clears `held` only if this lock took it. If A holds the object and B's try failed, releasing B
// leaves A's hold in place.
void __attribute__((thiscall)) lock_release(SingleLock* lock) {
    if (lock->locked && lock->sync) lock->sync->held = 0;
    lock->locked = 0;
}
std::uint8_t* __cdecl active_root() { return active ? active->object : nullptr; }
// The screen argument is ignored; the id is searched among all controls, whichever root they
// belong to.
std::uint8_t* __attribute__((thiscall)) object_by_id(std::uint8_t*, std::uint32_t id) {
    Control* c = control(id);
    return c ? c->object : nullptr;
}

// Climbs the parent fields from c and counts the steps; a control counts as under itself with
// depth 0. For the list's bar and the root the path is bar, list, root, so depth is 2. The limit
// of 64 ends the walk if parent links ever form a loop. The depth means nothing when the result is
// false.
bool under(const Control* c, const Control* ancestor, int& depth) {
    depth = 0;
    for (std::uint8_t* o = c->object; o && depth < 64; ++depth) {
        if (o == ancestor->object) return true;
        o = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(field(o, kParent)));
    }
    return false;
}
// Rectangles are left, top, right, bottom in one shared coordinate system, not relative to the
// parent. Right and bottom are exclusive: the list spans 20 to 220, so x = 219 is inside and 220
// is not.
bool contains(const std::uint8_t* o, std::int32_t x, std::int32_t y) {
    const auto* r = reinterpret_cast<const std::int32_t*>(o + kRect);
    return x >= r[0] && y >= r[1] && x < r[2] && y < r[3];
}

std::uint8_t* __attribute__((thiscall)) child_at_point(std::uint8_t* root_object, std::int32_t x, std::int32_t y,
                                                       std::uint32_t) {
    Control* root_c = nullptr;
    for (auto& c : controls)
        if (c->object == root_object) root_c = c.get();
    // An object without a Control record, or a point outside the root, gives null; past this line
    // the answer is at least the root itself.
    if (!root_c || !contains(root_object, x, y)) return nullptr;
    // The deepest control under the point; of two as deep the one added later lies on top.
    Control* best = root_c;
    int best_depth = 0;
    // Parents' rectangles are not consulted, so a child may reach outside its parent. The opened
    // drop-down list lies above its combo box, and at (210, 300) it competes with the list's bar,
    // both at depth 2; it was added later and wins.
    for (auto& c : controls) {
        int depth = 0;
        if (!c->hittable || !(field(c->object, kFlags) & kAlive) || !contains(c->object, x, y) ||
            !under(c.get(), root_c, depth))
            continue;
        if (depth >= best_depth) {
            best = c.get();
            best_depth = depth;
        }
    }
    return best->object;
}

std::uint32_t __attribute__((thiscall)) post_to_control(std::uint8_t*, std::uint32_t id, std::uint32_t message,
                                                        std::uint32_t wparam, std::uint32_t lparam) {
    // Callers see 0 both for an unknown id and for a full queue.
    if (!control(id) || queue.size() >= kQueueLimit) return 0;
    queue.push_back({id, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)});
    // Only the post that makes the queue non-empty wakes the window, since one drain handles
    // everything waiting. The caller gets its answer before any callback has run.
    if (queue.size() == 1) PostMessageW(game_window, kQueueMessage, 0, 0);
    return 1;
}

// ---- what the game does with posted messages -------------------------------------------

void handle(const Posted& p) {
    // Counted before the lookup, so a post whose target no longer resolves is included in the
    // total.
    ++posted_count;
    Control* target = control(p.id);
    if (!target) return;
    if (p.message == WM_VSCROLL || p.message == WM_HSCROLL) {
        // A scroll message names the scrolled bar in lParam; its parent is the receiver.
        Control* bar = control(static_cast<std::uint32_t>(p.lparam));
        // Checks that the post went to the bar's real parent. For the list's bar, id 0x101 with
        // lParam 0x102 passes; the same lParam sent to the root is only noted as unknown. The
        // slider takes this path too, with the root as receiver.
        if (!bar || field(bar->object, kParent) != static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(target->object))) {
            note("posted_unknown", std::to_string(p.id) + " " + std::to_string(p.message) + " " + std::to_string(p.lparam));
            return;
        }
        // The scroll code is in the low word of wParam; the high word can carry a thumb position
        // and is cut off.
        if (bar->on_scroll) bar->on_scroll(static_cast<unsigned>(p.wparam & 0xFFFF));
        return;
    }
    if (target->on_posted) target->on_posted(p.message, p.wparam, p.lparam);
    else note("posted_unhandled", std::to_string(p.id) + " " + std::to_string(p.message));
}

// The queue is swapped out before any callback runs. A callback may therefore post again without
// disturbing the loop, and its post finds an empty queue and so triggers a fresh window message.
void drain() {
    std::vector<Posted> now;
    now.swap(queue);
    for (const Posted& p : now) handle(p);
    note("posted_total", posted_count);
}

// Compares the window first, so messages of other windows neither drain the queue nor count as
// wheel input.
void observe(HWND window, UINT message, WPARAM, LPARAM) {
    if (window != game_window) return;
    if (message == kQueueMessage) drain();
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) note("wheel_to_game", ++wheel_to_game);
}

// ---- scroll bars and the scene ----------------------------------------------------------

// Scroll bar fields.
constexpr std::uint32_t kBarAxis = 0x104, kBarMin = 0x138, kBarMax = 0x13C, kBarPos = 0x194;

// With `embedded` the bar lives inside memory its parent already owns: nothing is allocated, and
// the header fields that add_control would write are set here. That branch needs a non-null parent
// and an unused id, which it does not check, and it leaves the parent's front child alone.
Control* scroll_bar(std::uint32_t id, Control* parent, int l, int t, int r, int b, unsigned axis, int min, int max,
                    int pos, const char* name, bool hittable = true, std::uint8_t* embedded = nullptr) {
    Control* c = nullptr;
    if (embedded) {
        auto owned = std::make_unique<Control>();
        owned->object = embedded;
        owned->id = id;
        owned->name = name;
        owned->hittable = hittable;
        field(embedded, 0) = kClassScrollBar;
        field(embedded, kId) = id;
        field(embedded, kFlags) = kAlive;
        field(embedded, kParent) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parent->object));
        auto* rect = reinterpret_cast<std::int32_t*>(embedded + kRect);
        rect[0] = l, rect[1] = t, rect[2] = r, rect[3] = b;
        controls.push_back(std::move(owned));
        c = controls.back().get();
    } else {
        c = add_control(kClassScrollBar, id, parent, l, t, r, b, 0x200, name, hittable);
    }
    if (!c) return nullptr;
    // The axis sits in the upper half of this field: 1, as the horizontal bar passes, is stored as
    // 0x00010000.
    field(c->object, kBarAxis) = axis << 16;
    field(c->object, kBarMin) = static_cast<std::uint32_t>(min);
    field(c->object, kBarMax) = static_cast<std::uint32_t>(max);
    field(c->object, kBarPos) = static_cast<std::uint32_t>(pos);
    return c;
}

// The standard reaction of a scroll bar: line 1, page `page`, clamped to its range.
int scroll_by(Control* bar, unsigned code, int page) {
    std::uint8_t* o = bar->object;
    const int min = static_cast<std::int32_t>(field(o, kBarMin)), max = static_cast<std::int32_t>(field(o, kBarMax));
    int pos = static_cast<std::int32_t>(field(o, kBarPos));
    switch (code) {
        case SB_LINEUP: pos -= 1; break;
        case SB_LINEDOWN: pos += 1; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        default: break;
    }
    // With range 0 to 20 and page 19, two page-downs from 0 give 19 and then 38, cut to 20. Codes
    // without a case above leave the position as it was. The clamp requires min not to exceed max.
    pos = std::clamp(pos, min, max);
    field(o, kBarPos) = static_cast<std::uint32_t>(pos);
    return pos;
}

// Slider fields (of its 268-byte snapshot).
constexpr std::uint32_t kSliderHorizontal = 0xF2, kSliderFlags = 0xF4, kSliderPos = 0xFC, kSliderMin = 0x104,
                        kSliderMax = 0x108;
// Drop-down list fields.
constexpr std::uint32_t kDropOwner = 0xB4, kDropNoOffset = 0xBC, kDropZero = 0xEC, kDropShown = 0xF0,
                        kDropTopOffset = 0x108, kDropArrowWidth = 0x10C, kDropUpHeight = 0x110,
                        kDropDownHeight = 0x118, kDropTrack = 0x128;
constexpr std::uint32_t kComboList = 0xDC, kListBar = 0x560, kPaneBar = 0x288, kNumberType = 0x24,
                        kNumberBarOffset = 0x78C;

// Index of the first visible entry, from 0 to 20 (30 entries less 10 rows).
int dropdown_top = 0;
constexpr int kDropEntries = 30, kDropRows = 10;
Control* dropdown = nullptr;

}  // namespace

Control* control(std::uint32_t id) {
    for (auto& c : controls)
        if (c->id == id) return c.get();
    return nullptr;
}

Control* add_control(std::uint32_t class_table, std::uint32_t id, Control* parent, int left, int top, int right,
                     int bottom, std::size_t size, const std::string& name, bool hittable) {
    // The minimum size covers the common header, whose rectangle ends at byte 100. Fields beyond
    // 0x100 are the caller's concern: the list box asks for 0x600 because its bar pointer is at
    // 0x560.
    if (id == 0 || id > 0x3FFF || control(id) || size < 0x100) return nullptr;
    std::uint8_t* o = allocate(size);
    auto* node = reinterpret_cast<std::uint32_t*>(allocate(16));
    if (!o || !node) return nullptr;
    field(o, 0) = class_table;
    field(o, kId) = id;
    field(o, kFlags) = kAlive;
    // Object fields hold addresses in 32 bits, so this works only in a 32-bit process.
    field(o, kParent) = parent ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parent->object)) : 0;
    auto* rect = reinterpret_cast<std::int32_t*>(o + kRect);
    rect[0] = left, rect[1] = top, rect[2] = right, rect[3] = bottom;
    field(o, kChildNode) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(node));
    if (parent) {
        // The parent's front child is the control added last.
        auto* parent_node = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(field(parent->object, kChildNode)));
        // A parent made through the embedded branch of scroll_bar gets no child node, hence the
        // test.
        if (parent_node) parent_node[1] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(o));
    }
    auto c = std::make_unique<Control>();
    c->object = o;
    c->id = id;
    c->name = name;
    c->hittable = hittable;
    controls.push_back(std::move(c));
    return controls.back().get();
}

void set_active_root(Control* r) { active = r; }
Control* root() { return root_control; }
std::uint8_t* screen() { return screen_object; }

// Opening does two things together: the screen names the list as captured control, and
// child_at_point starts to find it. Does nothing until build_scene has created both objects.
void open_dropdown(bool open) {
    if (!screen_object || !dropdown) return;
    field(screen_object, kScreenCapturedControl) = open ? dropdown->id : 0;
    dropdown->hittable = open;
    note("dropdown", open ? "open" : "closed");
}

bool build_scene(HWND window, note_fn n) {
    note_line = n;
    game_window = window;
    // The slots, globals and save-list sites are absolute addresses that match only an image
    // loaded here.
    if (reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)) != 0x400000) {
        note("ui", "image not at 0x400000");
        return false;
    }
    if (!screen_object) screen_object = allocate(kScreenSize);
    if (!screen_object) return false;
    // The game functions: the image jumps through these slots.
    const std::uintptr_t impl[] = {
        reinterpret_cast<std::uintptr_t>(&lock_release), reinterpret_cast<std::uintptr_t>(&lock_try),
        reinterpret_cast<std::uintptr_t>(&lock_construct), reinterpret_cast<std::uintptr_t>(&active_root),
        reinterpret_cast<std::uintptr_t>(&object_by_id), reinterpret_cast<std::uintptr_t>(&child_at_point),
        reinterpret_cast<std::uintptr_t>(&post_to_control)};
    // Compares the counts only. The order of impl must be kept in step with kGameFunctions by
    // hand, or a slot gets the wrong function.
    static_assert(sizeof impl / sizeof impl[0] == sizeof kGameFunctions / sizeof kGameFunctions[0]);
    for (std::size_t i = 0; i < sizeof impl / sizeof impl[0]; ++i)
        *global(kGameFunctions[i].slot) = static_cast<std::uint32_t>(impl[i]);

    Control* r = add_control(kClassWindow, 1, nullptr, 0, 0, 640, 480, 0x200, "root");
    // A second call ends here, because id 1 is already taken, so the observer is not registered
    // twice.
    if (!r) return false;
    root_control = r;
    active = r;

    // List box with its scroll bar.
    Control* list = add_control(kClassListBox, 0x101, r, 20, 40, 220, 360, 0x600, "list");
    Control* list_bar = scroll_bar(0x102, list, 204, 40, 220, 360, 0, 0, 20, 0, "list bar");
    field(list->object, kListBar) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(list_bar->object));
    list_bar->on_scroll = [list_bar](unsigned code) { note("list_top", scroll_by(list_bar, code, 19)); };

    Control* hbar = scroll_bar(0x110, r, 240, 380, 600, 396, 1, 0, 50, 0, "plain bar");
    hbar->on_scroll = [hbar](unsigned code) { note("hbar_pos", scroll_by(hbar, code, 10)); };

    Control* slider = add_control(kClassSlider, 0x120, r, 240, 60, 399, 80, 0x200, "slider");
    *reinterpret_cast<std::uint16_t*>(slider->object + kSliderHorizontal) = 1;
    field(slider->object, kSliderFlags) = 8;  // mode 8
    field(slider->object, kSliderPos) = 5;
    field(slider->object, kSliderMin) = 0;
    field(slider->object, kSliderMax) = 10;
    // Line and page codes both move one step, so a page-down takes 5 to 6. scroll_by cannot serve
    // here, as the slider keeps its position and range at other offsets.
    slider->on_scroll = [slider](unsigned code) {
        std::int32_t pos = static_cast<std::int32_t>(field(slider->object, kSliderPos));
        if (code == SB_PAGEUP || code == SB_LINEUP) --pos;
        if (code == SB_PAGEDOWN || code == SB_LINEDOWN) ++pos;
        pos = std::clamp(pos, 0, 10);
        field(slider->object, kSliderPos) = static_cast<std::uint32_t>(pos);
        note("slider_pos", pos);
    };

    // A dialog holding a number field; the field's hidden scroll bar lies inside the dialog.
    Control* dialog = add_control(kClassNumberParent, 0x130, r, 240, 100, 600, 200, 0x1000, "number dialog");
    Control* number = add_control(kClassNumberField, 0x131, dialog, 260, 120, 360, 140, 0x200, "number field");
    field(number->object, kNumberType) = 0x8E4;
    // The bar's parent is the dialog, not the number field, so scroll posts for it must go to id
    // 0x130. Its last field used ends at 0x78C + 0x198 = 0x924, within the dialog's 0x1000 bytes.
    Control* number_bar = scroll_bar(0x132, dialog, 260, 120, 360, 140, 0, 0, 99, 49, "number bar", false,
                                     dialog->object + kNumberBarOffset);
    // The number runs against the bar: position 49 shows as 50, and a line-up to 48 shows as 51.
    number_bar->on_scroll = [number_bar](unsigned code) { note("number", 99 - scroll_by(number_bar, code, 10)); };

    Control* pane = add_control(kClassContentPane, 0x140, r, 400, 220, 600, 360, 0x400, "content pane");
    Control* pane_bar = scroll_bar(0x141, pane, 584, 220, 600, 360, 0, 0, 30, 0, "pane bar");
    field(pane->object, kPaneBar) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pane_bar->object));
    pane_bar->on_scroll = [pane_bar](unsigned code) { note("pane_pos", scroll_by(pane_bar, code, 8)); };

    Control* combo = add_control(kClassComboBox, 0x150, r, 20, 380, 220, 400, 0x200, "combo box");
    dropdown = add_control(kClassDropDown, 0x151, combo, 20, 220, 220, 380, 0x200, "drop-down list", false);
    std::uint8_t* d = dropdown->object;
    // Combo box and list point at each other, so either can be reached from the other.
    field(combo->object, kComboList) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(d));
    field(d, kDropOwner) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(combo->object));
    field(d, kDropNoOffset) = 0;
    field(d, kDropZero) = 0;
    field(d, kDropShown) = 1;
    field(d, kDropTopOffset) = 0;
    field(d, kDropArrowWidth) = 16;
    field(d, kDropUpHeight) = 16;
    field(d, kDropDownHeight) = 16;
    field(d, kDropTrack) = 160;
    dropdown->on_posted = [](UINT message, WPARAM, LPARAM lparam) {
        if (message != WM_LBUTTONUP) return;
        // A click in the list's own coordinates: on the up or the down arrow at the right end.
        const int x = static_cast<std::int16_t>(lparam & 0xFFFF), y = static_cast<std::int16_t>(lparam >> 16 & 0xFFFF);
        // The list is 200 wide and 160 high, so the arrows cover x 184 to 199, with y 0 to 15 for
        // up and 144 to 159 for down. A click at (190, 150) moves the top entry from 0 to 1.
        if (x < 200 - 16 || x >= 200) return note("dropdown_click", "outside the arrows");
        if (y >= 0 && y < 16) dropdown_top = std::max(0, dropdown_top - 1);
        else if (y >= 160 - 16 && y < 160) dropdown_top = std::min(kDropEntries - kDropRows, dropdown_top + 1);
        else return note("dropdown_click", "outside the arrows");
        note("dropdown_top", dropdown_top);
    };

    field(screen_object, kScreenCapturedControl) = 0;
    *global(kRootPointer) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r->object));
    *global(kScreenPointer) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(screen_object));
    *global(kUiActiveFlag) = 1;
    // Registered after the controls exist, so a drained post finds its targets.
    standin_scene::add_message_observer(observe);
    SetForegroundWindow(window);
    SetFocus(window);
    note("ui", "scene");
    report_state();
    return true;
}

// Uses the same keys as the callbacks, giving starting values to compare later changes with. A
// missing bar reads as -1.
void report_state() {
    auto bar = [](std::uint32_t id) {
        Control* c = control(id);
        return c ? static_cast<long>(static_cast<std::int32_t>(field(c->object, kBarPos))) : -1L;
    };
    note("list_top", bar(0x102));
    note("hbar_pos", bar(0x110));
    if (Control* s = control(0x120)) note("slider_pos", static_cast<long>(field(s->object, kSliderPos)));
    note("number", 99 - bar(0x132));
    note("pane_pos", bar(0x141));
    note("dropdown_top", dropdown_top);
}

void report_save_list() {
    // Reads the operand of the push instruction straight from the image, so a change made to the
    // code there shows up here. Unchanged, both sites give 0a, which GetTimeFormatA takes as
    // TIME_FORCE24HOURFORMAT (8) plus TIME_NOSECONDS (2).
    const auto* flags1 = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(kSaveListSites[0] + kSaveListFlagsByte));
    const auto* flags2 = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(kSaveListSites[1] + kSaveListFlagsByte));
    char text[64];
    std::snprintf(text, sizeof text, "%02x %02x", *flags1, *flags2);
    note("savelist_flags", text);
    // The times of the three saves (afternoon ones, so a 12-hour clock shows) and the
    // selected save's detail line.
    const WORD hours[3] = {14, 9, 23}, minutes[3] = {5, 30, 59};
    const LCID english = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
    for (int i = 0; i < 3; ++i) {
        SYSTEMTIME t{};
        t.wYear = 2026, t.wMonth = 11, t.wDay = 3, t.wHour = hours[i], t.wMinute = minutes[i], t.wSecond = 17;
        // A return of 0 means the call failed, for instance on flags it rejects; the buffer is
        // then overwritten so that no earlier text is reported.
        if (GetTimeFormatA(english, *flags1, &t, nullptr, text, sizeof text) == 0) std::snprintf(text, sizeof text, "failed");
        note("savelist_row_" + std::to_string(i + 1), text);
    }
    SYSTEMTIME t{};
    t.wYear = 2026, t.wMonth = 11, t.wDay = 3, t.wHour = 14, t.wMinute = 5, t.wSecond = 17;
    // Uses the second site's flags, so the detail line can differ from the rows if just one site
    // was changed.
    if (GetTimeFormatA(english, *flags2, &t, nullptr, text, sizeof text) == 0) std::snprintf(text, sizeof text, "failed");
    note("savelist_detail", text);
}

}  // namespace standin_ui
