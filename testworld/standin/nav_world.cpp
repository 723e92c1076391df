/*
 * Builds a few dialogs and a scrolling map from the ui_world controls, lets window messages drive
 * them and reports each reaction as a key and a value. plan() prepares everything in two calls:
 * "imports" fills the two function slots that the fixed-address poll and conversion routines call
 * through, and "scene" creates the objects, registers observe() and starts the timer. The slots
 * must be filled before the map is polled. After that observe() receives the messages and switches
 * scenes, counts keys, remembers the mouse or works the map. The byte at kMapModeA, written by
 * show() and open_list(), decides whether the map reacts.
 */
#include "testworld/standin/nav_world.h"

#include "testworld/standin/nav_layout.h"
#include "testworld/standin/scene.h"

#include <algorithm>
#include <cstdio>

namespace standin_nav {
namespace {

using standin_ui::Control;
using standin_ui::field;

constexpr UINT kSceneMessage = WM_APP + 0x2B;
constexpr UINT_PTR kMapTimer = 0x4E41;
// Byte offsets into an object's memory, used with field(). kChildList holds the head of the list
// link_child() extends, and the other three belong to the grounds root that make_grounds() fills.
constexpr std::uint32_t kChildList = 156, kFocus = 216, kMapViewField = 1312, kShutdown = 6568;

HWND game_window = nullptr;
standin_ui::note_fn note_line = nullptr;
UINT toolbar_message = 0;
Control* buttons_dialog = nullptr;
Control* twin_dialog = nullptr;
Control* toolbar_dialog = nullptr;
Control* grounds = nullptr;
Control* minimap = nullptr;
int map_x = 2000, map_y = 2000;
unsigned moves[4] = {};
int mouse_x = 320, mouse_y = 240;  // the last mouse move as the game's window saw it
// Running totals since the start; each report line carries the new total, so the last line for a
// key is also its count.
unsigned enter_seen = 0, escape_seen = 0, arrows_seen = 0, letters_seen = 0;
bool list_hooked = false;

// Lines are dropped until plan() has stored the report function.
void note(const std::string& key, const std::string& value) {
    if (note_line) note_line(key, value);
}
void note(const std::string& key, long value) { note(key, std::to_string(value)); }

// Addresses here are absolute 32-bit values, so this and addr() are lossless only in a 32-bit
// process.
std::uint32_t* global(std::uint32_t address) { return reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(address)); }
std::uint32_t addr(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The game's list of an object's children (+156): nodes of {next, unused, child}.
void link_child(Control* parent, Control* child) {
    // VirtualAlloc returns zeroed memory, so the node's next word is already 0 and ends the list.
    // Nodes are not released; they live as long as the process.
    auto* node = static_cast<std::uint32_t*>(VirtualAlloc(nullptr, 12, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!node) return;
    node[2] = addr(child->object);
    // link first points at the parent's head field and then at each node's next word, which is the
    // node's first word. An empty list therefore needs no special case, and children stay in the
    // order they were added.
    std::uint32_t* link = &field(parent->object, kChildList);
    while (*link) link = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(*link));
    *link = addr(node);
}

Control* add(std::uint32_t table, std::uint32_t id, Control* parent, int l, int t, int r, int b, std::size_t size,
             const char* name) {
    // A top-level object has no parent and so enters no child list; it comes to the front through
    // show() instead.
    Control* c = standin_ui::add_control(table, id, parent, l, t, r, b, size, name, true);
    if (c && parent) link_child(parent, c);
    return c;
}

Control* button(std::uint32_t id, Control* parent, std::uint16_t a, std::uint16_t b, std::uint16_t command, int x) {
    Control* c = add(kClassButton, id, parent, x, 300, x + 80, 324, 0x200, "button");
    if (!c) return nullptr;
    // Or-ed in, so that the flags add_control() has set are kept.
    field(c->object, 64) |= 0x100;  // shown as a push button
    *reinterpret_cast<std::uint16_t*>(c->object + 0x12E) = a;
    *reinterpret_cast<std::uint16_t*>(c->object + 0x130) = b;
    *reinterpret_cast<std::uint16_t*>(c->object + 0x132) = 0x8;  // usable
    *reinterpret_cast<std::uint16_t*>(c->object + 0x24) = command;
    return c;
}

void show(Control* scene, const char* name) {
    if (!scene) return;
    // Bit 28 marks the scene as in front; close_dialog() clears the same bit, so the two must
    // change together.
    field(scene->object, 64) |= 1u << 28;
    standin_ui::set_active_root(scene);
    // Both flags are written on every switch, not just for the map: going from the grounds to a
    // dialog clears them, which stops poll_map() and minimap_click().
    const bool map = scene == grounds;
    *reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(kMapModeA)) = map ? 1 : 0;
    *reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(kMapModeB)) = map ? 1 : 0;
    SetForegroundWindow(game_window);
    SetFocus(game_window);
    note("nav_scene", name);
}

// A dialog closes: the game's main screen is in front again.
void close_dialog(Control* dialog, const char* key, const char* value) {
    // The outcome is reported before the change of scene, so "dialog" or "toolbar" precedes the
    // "nav_scene" line for the main screen.
    note(key, value);
    field(dialog->object, 64) &= ~(1u << 28);
    standin_ui::set_active_root(standin_ui::root());
    note("nav_scene", "main");
}

// A dialog whose buttons lie on a panel; the panel receives their commands.
Control* make_dialog(std::uint32_t id, bool two_confirm) {
    // The dialog takes id, its panel id + 1 and the buttons id + 2 up to id + 4. Callers must
    // leave that range free: 0x200 uses 0x200 to 0x203, and 0x210 with two_confirm uses 0x210 to
    // 0x214.
    Control* d = add(kClassDialog, id, nullptr, 160, 120, 480, 360, 0x400, "dialog");
    if (!d) return nullptr;
    Control* panel = add(standin_ui::kClassWindow, id + 1, d, 170, 290, 470, 350, 0x200, "dialog panel");
    if (!panel) return nullptr;
    button(id + 2, panel, 1002, 1003, 0x51, 180);  // OK
    button(id + 3, panel, 1226, 1227, 0x52, 380);  // Abbrechen
    if (two_confirm) button(id + 4, panel, 2512, 2513, 0x53, 280);  // Übernehmen
    panel->on_posted = [d](UINT message, WPARAM wparam, LPARAM) {
        if (message != WM_COMMAND) return;
        note("dialog_command", static_cast<long>(wparam));
        // Only 0x52 cancels. Any other command confirms, so 0x51 and 0x53 give the same
        // "confirmed" line and differ just in the "dialog_command" value before it.
        close_dialog(d, "dialog", wparam == 0x52 ? "cancelled" : "confirmed");
    };
    return d;
}

Control* make_toolbar_dialog(std::uint32_t id) {
    Control* d = add(kClassDialog, id, nullptr, 0, 0, 640, 480, 0x400, "toolbar dialog");
    if (!d) return nullptr;
    Control* bar = add(kClassToolbar, id + 1, d, 0, 440, 640, 480, 0x1200, "toolbar");
    if (!bar) return nullptr;
    // Windows gives the same number to everyone who registers the same string, so a sender can
    // either register it too or read it from kToolbarMessage.
    toolbar_message = RegisterWindowMessageA("Rasenko3.Toolbar");
    *global(kToolbarMessage) = toolbar_message;
    d->on_posted = [d](UINT message, WPARAM wparam, LPARAM lparam) {
        // Only this exact combination closes the dialog. Anything else leaves it open and is
        // reported with its message number and lParam.
        if (message == toolbar_message && wparam == 0 && lparam == 1900) close_dialog(d, "toolbar", "continue");
        else note("toolbar", "unknown " + std::to_string(message) + " " + std::to_string(lparam));
    };
    return d;
}

Control* make_grounds(std::uint32_t id) {
    Control* g = add(kClassGroundsRoot, id, nullptr, 0, 0, 640, 480, 0x2000, "grounds");
    if (!g) return nullptr;
    Control* title = add(standin_ui::kClassWindow, id + 1, g, 0, 0, 640, 40, 0x200, "grounds title");
    Control* view = add(kClassMapView, id + 2, g, 20, 40, 620, 460, 0x200, "map view");
    // minimap_click() tests against this same rectangle, 500 to 620 by 340 to 460, with its own
    // constants; move both together.
    minimap = add(standin_ui::kClassWindow, id + 3, g, 500, 340, 620, 460, 0x200, "minimap");
    if (!title || !view || !minimap) return nullptr;
    field(g->object, kMapViewField) = addr(view->object);
    field(g->object, kFocus) = 0;
    field(g->object, kShutdown) = 0;
    return g;
}

// The pointer is tested first because grounds is set only after plan() has made sure the flag's
// page is accessible.
bool grounds_in_front() { return grounds && *reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(kMapModeA)) != 0; }

// The map polls its four directions; the game's own edge test looks at the last mouse
// move it saw.
void poll_map() {
    if (!grounds_in_front()) return;
    // Each value crosses zero at its screen edge. With the mouse at (320, 240) they are 320, -319,
    // 240 and -239, so all four polls ask for their key; at x = 639 the second becomes 0 and the
    // map scrolls right without a key.
    const int edge[4] = {mouse_x, mouse_x - 639, mouse_y, mouse_y - 479};
    static const char* const names[4] = {"map_left", "map_right", "map_up", "map_down"};
    bool moved = false;
    short answers[4];
    LARGE_INTEGER t0, t1, f;
    // The four answers are collected before any is evaluated, so the measured time holds the polls
    // alone and not the report lines.
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < 4; ++i)
        answers[i] = reinterpret_cast<short(__cdecl*)(int)>(static_cast<std::uintptr_t>(kPolls[i].entry()))(edge[i]);
    QueryPerformanceCounter(&t1);
    QueryPerformanceFrequency(&f);
    // What one round of the four polls cost (microseconds, mean of the rounds so far).
    static double total_us = 0;
    static unsigned rounds = 0;
    // Ticks become microseconds: 50 ticks at 10,000,000 per second add 5. The reported mean covers
    // all rounds since the start, not the last 32.
    total_us += static_cast<double>(t1.QuadPart - t0.QuadPart) * 1e6 / static_cast<double>(f.QuadPart);
    if (++rounds % 32 == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", total_us / rounds);
        note("map_poll_us", text);
    }
    for (int i = 0; i < 4; ++i) {
        // The top bit of the answer means the key is down now or the edge test fired; the lower
        // bits are ignored.
        if (!(answers[i] & 0x8000)) continue;
        ++moves[i];
        note(names[i], static_cast<long>(moves[i]));
        if (i == 0) map_x -= 8;
        if (i == 1) map_x += 8;
        if (i == 2) map_y -= 8;
        if (i == 3) map_y += 8;
        moved = true;
    }
    // A poll at the border still counts as a move: from map_x = 4000 a step right gives 4008, is
    // clamped back to 4000 and is reported again.
    if (moved) {
        map_x = std::clamp(map_x, 0, 4000);
        map_y = std::clamp(map_y, 0, 4000);
        note("map_x", map_x);
        note("map_y", map_y);
    }
}

void minimap_click() {
    POINT p;
    if (!GetCursorPos(&p)) return;
    auto convert = reinterpret_cast<BOOL(__cdecl*)(HWND, POINT*)>(static_cast<std::uintptr_t>(kMinimapConvert));
    if (!convert(game_window, &p)) return note("minimap_click", "failed");
    note("minimap_click", std::to_string(p.x) + "," + std::to_string(p.y));
    // The right and bottom edges are exclusive. A click elsewhere is still reported as
    // "minimap_click" but leaves the map where it was.
    if (p.x >= 500 && p.x < 620 && p.y >= 340 && p.y < 460) {
        // Multiplying before dividing keeps the precision: x = 560 gives 60 * 4000 / 120 = 2000,
        // and the last column, 619, gives 3966.
        map_x = (p.x - 500) * 4000 / 120;
        map_y = (p.y - 340) * 4000 / 120;
        note("minimap_target", std::to_string(map_x) + "," + std::to_string(map_y));
    }
}


// The main screen in front with its combo box's drop-down list open (it holds the mouse
// capture); a click outside the list closes it, as the game's list does.
void open_list() {
    Control* list = standin_ui::control(0x151);
    if (!list) return note("nav_scene", "no drop-down list");
    // The handler is wrapped once only; otherwise each opening would put another layer around the
    // previous one.
    if (!list_hooked) {
        list_hooked = true;
        auto own = list->on_posted;
        // own is a copy of the handler found here, so everything except the outside click still
        // reaches the list's usual behaviour.
        list->on_posted = [own](UINT message, WPARAM wparam, LPARAM lparam) {
            if (message == WM_LBUTTONDOWN && lparam == -1) return standin_ui::open_dropdown(false);
            if (own) own(message, wparam, lparam);
        };
    }
    *reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(kMapModeA)) = 0;
    *reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(kMapModeB)) = 0;
    standin_ui::set_active_root(standin_ui::root());
    standin_ui::open_dropdown(true);
    SetForegroundWindow(game_window);
    note("nav_scene", "open drop-down list");
}

void observe(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window != game_window) return;
    switch (message) {
        case kSceneMessage:
            if (wparam == 1) show(buttons_dialog, "dialog");
            if (wparam == 2) show(twin_dialog, "two-confirm dialog");
            if (wparam == 3) show(toolbar_dialog, "toolbar dialog");
            if (wparam == 4) show(grounds, "grounds");
            if (wparam == 5) open_list();
            break;
        case WM_KEYDOWN:
            if (wparam == VK_RETURN) note("enter_to_game", static_cast<long>(++enter_seen));
            if (wparam == VK_ESCAPE) note("escape_to_game", static_cast<long>(++escape_seen));
            // The arrow codes are consecutive from VK_LEFT to VK_DOWN, so one range test covers
            // all four.
            if (wparam >= VK_LEFT && wparam <= VK_DOWN) note("arrows_to_game", static_cast<long>(++arrows_seen));
            if (wparam == 'W' || wparam == 'A' || wparam == 'S' || wparam == 'D')
                note("letters_to_game", static_cast<long>(++letters_seen));
            break;
        case WM_MOUSEMOVE:
            // The cast to short keeps the sign: a captured mouse one pixel left of the window
            // sends 0xFFFF, which must become -1 and not 65535 for the edge test in poll_map().
            mouse_x = static_cast<short>(LOWORD(lparam));
            mouse_y = static_cast<short>(HIWORD(lparam));
            break;
        case WM_LBUTTONDOWN:
            if (grounds_in_front()) minimap_click();
            break;
        case WM_TIMER:
            if (wparam == kMapTimer) poll_map();
            break;
        default: break;
    }
}

}  // namespace

bool plan(const std::string& arg, HWND window, standin_ui::note_fn n, std::string& why) {
    note_line = n;
    if (arg == "imports") {
        HMODULE user = GetModuleHandleW(L"user32.dll");
        FARPROC stc = user ? GetProcAddress(user, "ScreenToClient") : nullptr;
        FARPROC aks = user ? GetProcAddress(user, "GetAsyncKeyState") : nullptr;
        // The slots are absolute addresses inside the program's image, so writing them is valid
        // only when the program sits at its base of 0x400000.
        if (!stc || !aks || reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)) != 0x400000) {
            why = "nav imports";
            return false;
        }
        *global(kSlotScreenToClient) = addr(reinterpret_cast<void*>(stc));
        *global(kSlotGetAsyncKeyState) = addr(reinterpret_cast<void*>(aks));
        note("nav", "imports");
        return true;
    }
    if (arg == "scene") {
        game_window = window;
        if (!window || !standin_ui::root()) {
            why = "nav scene: no window or interface";
            return false;
        }
        // The first map flag lies beyond the program's image; its page is ours unless
        // something else already took it (then the map cannot be interactive).
        void* flags = reinterpret_cast<void*>(static_cast<std::uintptr_t>(kMapModeA & ~0xFFFu));
        MEMORY_BASIC_INFORMATION info{};
        // A page that is already committed and writable is used as it is. In any other state it is
        // claimed here, and a failure reports the error together with the state found.
        const bool committed = VirtualQuery(flags, &info, sizeof info) == sizeof info && info.State == MEM_COMMIT &&
                               (info.Protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE));
        if (!committed && !VirtualAlloc(flags, 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
            why = "nav scene: map flags " + std::to_string(GetLastError()) + " state " + std::to_string(info.State);
            return false;
        }
        buttons_dialog = make_dialog(0x200, false);
        twin_dialog = make_dialog(0x210, true);
        toolbar_dialog = make_toolbar_dialog(0x220);
        grounds = make_grounds(0x300);
        if (!buttons_dialog || !twin_dialog || !toolbar_dialog || !grounds) {
            why = "nav scene: objects";
            return false;
        }
        // The observer and the timer start only once all scenes exist, so no message can meet a
        // half-built set.
        standin_scene::add_message_observer(observe);
        SetTimer(window, kMapTimer, 30, nullptr);
        show(buttons_dialog, "dialog");
        return true;
    }
    why = "nav " + arg;
    return false;
}

}  // namespace standin_nav
