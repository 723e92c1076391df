/*
 * Scrolls the grounds map by arrow keys, WASD and a band inside the map view's border, and
 * corrects the coordinates of minimap clicks. After checking the game's code, init replaces two
 * import slots and blanks four branches. A message hook then records key presses in the shared key
 * state, and the replaced key poll answers the map's direction polls from that state and the
 * cursor. One critical section covers changes to the key state. Init must run before attach, which
 * installs the hook; shutdown puts the slots and branches back.
 */
#include "shim/comfort/grounds_nav.h"

#include "shim/comfort/nav_checks.h"
#include "shim/comfort/nav_game.h"
#include "shim/core/display.h"
#include "shim/core/entry_guard.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"

#include <cstring>
#include <iterator>

namespace {

// Objects and code of the supported build the grounds module reads and changes.
constexpr std::uint32_t grounds_root_class = 0x837554;
constexpr std::uint32_t map_view_field = 1312;
constexpr std::uint32_t map_view_class = 0x83149C;
// The highest root offset in use: grounds_nav_map_root copies the root up to the end of this
// field, 6568 + 4 = 6572 bytes, and picks the other fields out of that copy.
constexpr std::uint32_t root_shutdown_field = 6568;
constexpr std::uint32_t focus_field = 216;
constexpr std::uint32_t child_list = 156;
// Both bytes must be non-zero before context accepts the map as active.
constexpr std::uint32_t map_mode_flags[2] = {0x1CB874C, 0x8AF4C1};
constexpr std::uint32_t slot_screen_to_client = 0x80D720;
constexpr std::uint32_t slot_get_async_key_state = 0x80D724;
// A key's position here is its bit in the mask poll_directions builds: VK_LEFT is bit 0 and 'W' is
// bit 6.
constexpr std::uint32_t grounds_keys[8] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'A', 'D', 'W', 'S'};

using screen_to_client_fn = BOOL(WINAPI*)(HWND, LPPOINT);
using key_state_fn = SHORT(WINAPI*)(int);

struct State {
    // The section must not be entered before it is initialized, so attach, clear_keys and shutdown
    // test this first.
    bool section_made = false;
    CRITICAL_SECTION section;
    bool keys = false, minimap = false, edge = false, trace = false;
    // The functions as user32 exports them. They serve for passing calls on and as the expected
    // slot values when swapping.
    screen_to_client_fn real_screen_to_client = nullptr;
    key_state_fn real_key_state = nullptr;
    HHOOK hook = nullptr;
    HWND window = nullptr;
    DWORD thread = 0;
    GroundsKeyState key_state;
    // The answer of the current round of the map's four polls (they follow each other
    // within microseconds): the context is computed once per round, not per direction.
    bool round_valid = false;
    LONGLONG round_at = 0;
    unsigned round_dirs = 0;
    // Marks the branches that were blanked, so that undoing touches no others.
    bool edge_patched[4] = {};
    r3_log_stream* log = nullptr;
};
State state;

class Guard {
public:
    Guard() { EnterCriticalSection(&state.section); }
    ~Guard() { LeaveCriticalSection(&state.section); }
};

// An unset variable is off. Only the first character counts, so "10" switches on just as "1" does.
bool switch_on(const char* name) {
    char value[8] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && value[0] == '1';
}

bool region_crc(std::uint32_t address, std::size_t size, std::uint32_t& crc) {
    return game_region_crc(address, size, crc);
}

void* ptr(std::uint32_t address) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)); }

// Exchanges the import slot's function, only while it still holds `expected`.
bool swap_slot(std::uint32_t slot, void* expected, void* replacement) {
    std::uint32_t now = 0;
    // A slot that already holds some other function is left alone, and the feature behind it stays
    // off.
    if (!game_read_u32(slot, now) || ptr(now) != expected) return false;
    DWORD old = 0;
    if (!VirtualProtect(ptr(slot), 4, PAGE_READWRITE, &old)) return false;
    // The exchange compares once more at the moment of writing. If the slot changed after the read
    // above, nothing is written and `was` differs from `expected`.
    void* was = InterlockedCompareExchangePointer(static_cast<void* volatile*>(ptr(slot)), replacement, expected);
    DWORD ignored = 0;
    VirtualProtect(ptr(slot), 4, old, &ignored);
    return was == expected;
}

// Writes two bytes of the game's code (made writable for it, the cache flushed).
bool write_code(std::uint32_t address, std::uint8_t a, std::uint8_t b) {
    DWORD old = 0;
    // The page keeps its execute right while it is writable, because other code on it may be
    // running.
    if (!VirtualProtect(ptr(address), 2, PAGE_EXECUTE_READWRITE, &old)) return false;
    auto* p = static_cast<volatile std::uint8_t*>(ptr(address));
    p[0] = a;
    p[1] = b;
    DWORD ignored = 0;
    VirtualProtect(ptr(address), 2, old, &ignored);
    FlushInstructionCache(GetCurrentProcess(), ptr(address), 2);
    return true;
}

void unpatch_edge() {
    for (int i = 0; i < 4; ++i) {
        if (!state.edge_patched[i]) continue;
        const GroundsEdgeBranch& b = grounds_edge_branches[i];
        std::uint8_t now[2] = {};
        // The original branch goes back only where the two NOP bytes (0x90) still stand; bytes
        // that something else has changed since are not overwritten.
        if (game_read(b.address, now, 2) && now[0] == 0x90 && now[1] == 0x90) write_code(b.address, b.opcode, b.offset);
        state.edge_patched[i] = false;
    }
}

bool patch_edge() {
    std::uint8_t code[grounds_edge_code_size];
    // grounds_edge_patch works on a local copy here and serves as a check of the code. The game's
    // own bytes are written only by the loop below.
    if (!game_read(grounds_edge_code, code, sizeof code) || !grounds_edge_patch(code, sizeof code, true)) return false;
    for (int i = 0; i < 4; ++i) {
        // Two NOPs take the place of a two-byte branch, so execution always falls through. The
        // four go together: if the third write fails, the first two are restored.
        if (!write_code(grounds_edge_branches[i].address, 0x90, 0x90)) {
            unpatch_edge();
            return false;
        }
        state.edge_patched[i] = true;
    }
    return true;
}

// The high bit means the key is down now. The low bit, a press since an earlier call, is ignored.
bool held(int key) { return state.real_key_state && (state.real_key_state(key) & 0x8000) != 0; }

// While one of these is held, context reports no map root, so that Ctrl+A or a mouse drag is not
// treated as map scrolling.
bool modifiers_or_buttons_held() {
    static constexpr int keys[] = {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN,
                                   VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
    for (int k : keys)
        if (held(k)) return true;
    return false;
}

// The grounds root when the map is active; `edge` when asked.
std::uint32_t context(bool want_edge, unsigned* edge, const char** reason) {
    *reason = "window-thread-ready";
    if (edge) *edge = 0;
    if (!state.keys || !state.hook || !state.window) return 0;
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is filled in.
    info.cbSize = sizeof info;
    // The game window must be in front and also be its thread's active window; another window of
    // the same thread being active is refused.
    if (GetForegroundWindow() != state.window || !GetGUIThreadInfo(state.thread, &info) ||
        info.hwndActive != state.window)
        return 0;
    std::uint32_t screen = 0, active = 0;
    std::uint8_t flag_a = 0, flag_b = 0;
    // The tests run left to right and stop at the first failure, so no value is judged whose read
    // failed.
    if (!game_read_u32(nav_screen_pointer, screen) || screen == 0 || !game_read_u32(nav_ui_active_flag, active) ||
        active == 0 || !game_read(map_mode_flags[0], &flag_a, 1) || !game_read(map_mode_flags[1], &flag_b, 1) ||
        flag_a == 0 || flag_b == 0)
        return 0;
    if (modifiers_or_buttons_held()) {
        *reason = "modifier-button";
        return 0;
    }
    GroundsNavPoint point;
    GroundsNavPoint* at = nullptr;
    if (want_edge) {
        POINT p;
        // The cursor goes from screen to client to the game's logical coordinates. If a step
        // fails, `at` stays null and the root is still looked up, only without edge directions.
        if (GetCursorPos(&p) && state.real_screen_to_client && state.real_screen_to_client(state.window, &p)) {
            std::int32_t x = -1, y = -1;
            if (display_map_window_client(state.window, p.x, p.y, &x, &y)) {
                point = {x, y};
                at = &point;
            }
        }
    }
    return grounds_nav_map_root(at, edge, reason);
}

void log_reject(const char* reason) {
    // Without a key active or taken, each poll away from the map would add a line to the trace.
    if (!state.trace || !(state.key_state.active | state.key_state.taken)) return;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(state.thread, &info);
    r3_log(state.log, "grounds context-reject=%s active=%x thread=%lu expected=%lu focus=%p foreground=%p window=%p\n",
           reason, static_cast<unsigned>(state.key_state.active), static_cast<unsigned long>(GetCurrentThreadId()),
           static_cast<unsigned long>(state.thread), static_cast<void*>(info.hwndFocus),
           static_cast<void*>(GetForegroundWindow()), static_cast<void*>(state.window));
}

// The 32-bit game may call with a stack aligned to 4 bytes only, while the compiler may rely on
// 16, so the entry realigns it.
__attribute__((force_align_arg_pointer)) BOOL WINAPI grounds_screen_to_client(HWND window, LPPOINT point) {
    // The return address tells which place in the game is calling; only the minimap's calls are
    // remapped. It must be read in this function itself, since inside the lambda it would name
    // another caller.
    const std::uint32_t from = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
    const screen_to_client_fn real = state.real_screen_to_client;
    const BOOL ok = real ? real(window, point) : FALSE;
    if (ok && point && window == state.window && state.minimap && grounds_minimap_call(from)) {
        // Saved after the real call, so the game sees the error value that call left and not one
        // from the mapping.
        const DWORD error = GetLastError();
        shim_guard("grounds_screen_to_client", [&] {
            std::int32_t x = -1, y = -1;
            display_map_window_client(window, point->x, point->y, &x, &y);
            point->x = x;
            point->y = y;
        });
        SetLastError(error);
    }
    return ok;
}

// A round lasts this long (QueryPerformanceCounter units per second / this).
constexpr LONGLONG round_fraction = 500;  // 2 ms

bool same_round(LONGLONG now) {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        // The fallback keeps the limit above zero. At 10,000,000 units per second a round lasts
        // 10,000,000 / 500 = 20,000 units.
        return f.QuadPart > 0 ? f.QuadPart : 1000;
    }();
    // A counter value before the start of the round also begins a new one.
    return state.round_valid && now >= state.round_at && now - state.round_at < frequency / round_fraction;
}

unsigned poll_directions() {
    // No key taken and no edge band: nothing to find out about the map.
    if (!state.key_state.active && !state.edge) return 0;
    unsigned edge = 0;
    const char* reason = "";
    const std::uint32_t root = context(state.edge, &edge, &reason);
    if (!root) log_reject(reason);
    // A root of 0 is passed on too, so the key state learns that the map is not available.
    grounds_nav_context(&state.key_state, root);
    // The real state of the eight keys lets a key be dropped whose release message never arrived.
    // Left and W held together give 0x01 | 0x40 = 0x41.
    std::uint8_t physical = 0;
    for (int i = 0; i < 8; ++i)
        if (held(static_cast<int>(grounds_keys[i]))) physical |= static_cast<std::uint8_t>(1u << i);
    std::uint8_t dropped = 0;
    const unsigned dirs = grounds_nav_directions(&state.key_state, physical, root ? edge : 0, &dropped, GetTickCount());
    if (dropped && state.trace)
        r3_log(state.log, "grounds physical-release active=%x physical=%x thread=%lu\n",
               static_cast<unsigned>(state.key_state.active | dropped), static_cast<unsigned>(physical),
               static_cast<unsigned long>(GetCurrentThreadId()));
    return dirs;
}

SHORT answer_poll(int index) {
    Guard g;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    if (!same_round(now.QuadPart)) {
        state.round_dirs = poll_directions();
        QueryPerformanceCounter(&now);  // the round runs from the end of its answer
        state.round_at = now.QuadPart;
        state.round_valid = true;
    }
    // 0x8000 is the bit the real function sets for a held key. With round_dirs = 5, polls 0 and 2
    // report held while 1 and 3 report 0.
    return (state.round_dirs & (1u << index)) ? static_cast<SHORT>(0x8000) : 0;
}

__attribute__((force_align_arg_pointer)) SHORT WINAPI grounds_get_async_key_state(int key) {
    const std::uint32_t from = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
    const key_state_fn real = state.real_key_state;
    // Key and calling address together pick the direction; a negative index is some other use of
    // the function and gets the real answer. So does every call until attach has installed the
    // hook.
    const int index = grounds_nav_call(static_cast<std::uint32_t>(key), from);
    if (index < 0 || !state.keys || !state.hook) return real ? real(key) : 0;
    const DWORD error = GetLastError();
    SHORT result = 0;
    // If the guarded part fails, the game still gets the real key state.
    if (!shim_guard("grounds_get_async_key_state", [&] { result = answer_poll(index); }))
        result = real ? real(key) : 0;
    SetLastError(error);
    return result;
}

void on_message(MSG& m) {
    if (m.hwnd != state.window || !state.keys) return;
    int kind = -1;
    if (m.message == WM_KEYDOWN) kind = grounds_key_down;
    else if (m.message == WM_SYSKEYDOWN) kind = grounds_key_sysdown;
    else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) kind = grounds_key_up;
    if (kind < 0) return;
    const int index = grounds_nav_index(static_cast<std::uint32_t>(m.wParam));
    if (index < 0) return;
    Guard g;
    const char* reason = "";
    // Only a plain key-down asks for the map. A key pressed with Alt arrives as a system key-down
    // and is passed on with root 0.
    const std::uint32_t root = kind == grounds_key_down ? context(false, nullptr, &reason) : 0;
    if (kind == grounds_key_down && !root) log_reject(reason);
    // Bit 30 of lParam is set when the key was already down, which marks auto-repeat.
    const bool repeat = (m.lParam & (1 << 30)) != 0;
    // A release does not look at the map: it ends the key whatever is in front.
    const int taken = kind == grounds_key_up
                          ? grounds_nav_event(&state.key_state, index, kind, repeat, state.key_state.root, GetTickCount())
                          : grounds_nav_event(&state.key_state, index, kind, repeat, root, GetTickCount());
    if (state.trace)
        r3_log(state.log, "grounds key=%u down=%d root=%p active=%x consumed=%d\n", static_cast<unsigned>(m.wParam),
               kind == grounds_key_up ? 0 : 1, ptr(root), static_cast<unsigned>(state.key_state.active), taken);
    // The next poll must see this key change at once and not the cached answer of the current
    // round.
    state.round_valid = false;
    // A message hook cannot remove a message, but it can change it: as WM_NULL the key press does
    // nothing further in the game and yields no character.
    if (taken) {
        m.message = WM_NULL;
        m.wParam = 0;
        m.lParam = 0;
    }
}

LRESULT CALLBACK grounds_hook(int code, WPARAM wparam, LPARAM lparam) {
    // A message that is only peeked at stays in the queue and comes by again; handling it just on
    // removal counts each key once.
    if (code == HC_ACTION && wparam == PM_REMOVE && lparam) {
        MSG& m = *reinterpret_cast<MSG*>(lparam);
        shim_guard("grounds_hook", [&] { on_message(m); });
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void clear_keys() {
    if (!state.section_made) return;
    Guard g;
    state.key_state = {};
    state.round_valid = false;
}

}  // namespace

std::uint32_t grounds_nav_map_root(const GroundsNavPoint* logical, unsigned* edge, const char** reason) {
    const char* ignored = "";
    if (!reason) reason = &ignored;
    if (edge) *edge = 0;
    std::uint32_t screen = 0;
    *reason = "window-thread-ready";
    if (!game_read_u32(nav_screen_pointer, screen) || screen == 0 || !nav_game_calls().active_root) return 0;
    // Held until return, as is the capture lock below, so both cover the reads that follow them.
    // The UI lock is taken first; keep that order.
    NavGameLock ui_lock(screen + nav_screen_ui_lock, 0);
    if (!ui_lock.held()) {
        *reason = "root-lock";
        return 0;
    }
    const std::uint32_t root_at = nav_game_calls().active_root();
    // The root's fields in one read: every read of game memory costs a system call.
    NavObject root;
    unsigned char head[root_shutdown_field + 4];
    // focus and shutdown start at 1, the refusing value, so fields that were never read cannot
    // pass as an idle root.
    std::uint32_t focus = 1, shutdown = 1, node = 0, view_at = 0;
    const bool live = nav_object_bytes(root_at, root, head, sizeof head);
    if (live) {
        std::memcpy(&focus, head + focus_field, 4);
        std::memcpy(&node, head + child_list, 4);
        std::memcpy(&view_at, head + map_view_field, 4);
        std::memcpy(&shutdown, head + root_shutdown_field, 4);
    }
    if (!live || root.class_table != grounds_root_class || root.parent != 0 || focus != 0 || shutdown != 0) {
        *reason = "root-type-focus-shutdown";
        return 0;
    }
    NavGameLock capture_lock(screen + nav_screen_capture_lock, 0);
    std::uint32_t captured = 1;
    if (!capture_lock.held() || !game_read_u32(screen + nav_screen_captured, captured)) {
        *reason = "capture-lock";
        return 0;
    }
    if (captured != 0) {
        *reason = "capture";
        return 0;
    }
    *reason = "";
    // From here on the root is accepted. Each failure below still returns it and merely leaves
    // *edge at 0, so the keys keep working without the band.
    if (!logical || !edge) return root_at;
    // The band counts only over the map view itself, not over a panel lying on it.
    NavObject view;
    // The view must belong to this root and lie within 640 x 480. At 32 pixels a side, two
    // opposite bands of 16 just fit without overlapping.
    if (!nav_object(view_at, view) ||
        view.class_table != map_view_class || view.parent != root_at || view.left < 0 || view.top < 0 ||
        view.right > 640 || view.bottom > 480 || view.right - view.left < 32 || view.bottom - view.top < 32)
        return root_at;
    const DisplayRect rect{view.left, view.top, view.right, view.bottom};
    // Only a point in the band needs the children: most polls end here.
    const unsigned band = grounds_edge_directions(logical->x, logical->y, rect);
    if (band == 0) return root_at;
    bool view_listed = false, covered = false;
    // The limit of 64 ends the walk even if the list is circular. In each node, word 0 is the next
    // node and word 2 the child object.
    for (int i = 0; i < 64 && node != 0; ++i) {
        std::uint32_t n[3];
        if (!game_read(node, n, sizeof n)) return root_at;
        if (n[2] == view_at) {
            view_listed = true;
        } else {
            // Visible: bit 4 of the byte at + 67, the flags' top byte.
            NavObject child;
            // Right and bottom edges are exclusive: a child from 0 to 100 covers x = 99 but not x
            // = 100.
            if (nav_object(n[2], child) && ((child.flags >> 24) & 0x10) &&
                logical->x >= child.left && logical->x < child.right && logical->y >= child.top &&
                logical->y < child.bottom)
                covered = true;
        }
        node = n[0];
    }
    // A view missing from the first 64 children gives no edge directions, even if nothing covers
    // the point.
    if (view_listed && !covered) *edge = band;
    return root_at;
}

void grounds_nav_init(r3_log_stream* log) {
    if (!state.section_made) {
        InitializeCriticalSection(&state.section);
        state.section_made = true;
    }
    {
        Guard g;
        state.log = log;
        state.trace = switch_on("R3HD_KEYBOARD_TRACE");
        // Everything starts switched off, so a failed check below leaves each feature disabled.
        state.keys = state.minimap = state.edge = false;
        state.key_state = {};
    }
    const bool keys_wanted = !switch_on("R3HD_DISABLE_KEYBOARD") && !switch_on("R3HD_DISABLE_GROUNDS_KEYS");
    const bool edge_wanted = !switch_on("R3HD_DISABLE_GROUNDS_EDGE");
    bool verified = false;
    // The addresses in this module are absolute and hold only when the game is loaded at its image
    // base. No slot or branch is changed before the regions are verified.
    if (game_at_image_base()) {
        std::uint32_t failed = 0;
        verified = nav_check_regions(grounds_nav_regions, std::size(grounds_nav_regions), region_crc, failed);
        if (!verified) r3_log(log, "grounds signature mismatch at %08x\n", failed);
    }
    if (verified) {
        HMODULE user = GetModuleHandleW(L"user32.dll");
        auto* real_stc = user ? reinterpret_cast<screen_to_client_fn>(reinterpret_cast<void (*)()>(GetProcAddress(user, "ScreenToClient"))) : nullptr;
        auto* real_aks = user ? reinterpret_cast<key_state_fn>(reinterpret_cast<void (*)()>(GetProcAddress(user, "GetAsyncKeyState"))) : nullptr;
        state.real_screen_to_client = real_stc;
        state.real_key_state = real_aks;
        if (real_stc && swap_slot(slot_screen_to_client, reinterpret_cast<void*>(real_stc),
                                  reinterpret_cast<void*>(&grounds_screen_to_client)))
            state.minimap = true;
        if (keys_wanted && real_aks) {
            if (swap_slot(slot_get_async_key_state, reinterpret_cast<void*>(real_aks),
                          reinterpret_cast<void*>(&grounds_get_async_key_state))) {
                state.keys = true;
            } else if (state.minimap) {
                // The map's slots are changed together or not at all.
                swap_slot(slot_screen_to_client, reinterpret_cast<void*>(&grounds_screen_to_client),
                          reinterpret_cast<void*>(real_stc));
                state.minimap = false;
            }
        }
        // The band's directions reach the game only through the replaced key poll, so without the
        // keys the edge stays off too.
        if (state.keys && edge_wanted) state.edge = patch_edge();
    }
    r3_log(log, "grounds minimap enabled=%d (verified native click coordinates)\n", state.minimap ? 1 : 0);
    r3_log(log, "grounds keyboard enabled=%d (verified native map polling; arrows/WASD)\n", state.keys ? 1 : 0);
    r3_log(log, "grounds edge enabled=%d (16 logical pixels inside terrain; native movement)\n", state.edge ? 1 : 0);
}

void grounds_nav_attach(HWND window) {
    if (!state.section_made || !window || (!state.keys && !state.minimap)) return;
    Guard g;
    // Attaching the same window again keeps the hook and the held keys; a different window gets a
    // new hook and an empty key state.
    if (state.hook && state.window == window) return;
    if (state.hook) UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
    state.key_state = {};
    state.window = window;
    state.thread = GetWindowThreadProcessId(window, nullptr);
    // No module handle is needed for a hook on a thread of this process. If the window has no
    // thread, the hook stays null and key polls go to the real function.
    state.hook = state.thread ? SetWindowsHookExW(WH_GETMESSAGE, grounds_hook, nullptr, state.thread) : nullptr;
    r3_log(state.log, "grounds thread hook attached=%d\n", state.hook ? 1 : 0);
}

void grounds_nav_window_message(HWND window, UINT message, WPARAM wparam) {
    if (!state.window || window != state.window) return;
    // Once focus is gone, key releases go to another window, so keys recorded as held are
    // forgotten here.
    if (message == WM_DESTROY || message == WM_KILLFOCUS || (message == WM_ACTIVATEAPP && wparam == 0)) clear_keys();
}

void grounds_nav_shutdown() {
    if (!state.section_made) return;
    Guard g;
    unpatch_edge();
    // Each slot is restored only while it still holds this module's function. The real pointers
    // stay set, so a call already inside a replacement can still be passed on.
    if (state.real_key_state)
        swap_slot(slot_get_async_key_state, reinterpret_cast<void*>(&grounds_get_async_key_state),
                  reinterpret_cast<void*>(state.real_key_state));
    if (state.real_screen_to_client)
        swap_slot(slot_screen_to_client, reinterpret_cast<void*>(&grounds_screen_to_client),
                  reinterpret_cast<void*>(state.real_screen_to_client));
    if (state.hook) UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
    state.window = nullptr;
    // The section itself is neither deleted nor marked as unmade, so the guard can leave it and
    // later calls can still enter it.
    state.keys = state.minimap = state.edge = false;
    state.key_state = {};
}
