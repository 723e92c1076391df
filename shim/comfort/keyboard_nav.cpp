/*
 * Turns the first press of Enter or Escape into at most one message posted to the game's own UI.
 * The hook filters the thread's messages, first_press checks the surroundings and takes the UI
 * lock, and press_with_locks reads the live objects to choose a target. Everything hangs on the
 * one static state: init has to verify the build before attach installs a hook, and shutdown
 * undoes both. A press that finds no clear target posts nothing and leaves the key to the game.
 */
#include "shim/comfort/keyboard_nav.h"

#include "shim/comfort/nav_checks.h"
#include "shim/comfort/nav_game.h"
#include "shim/core/entry_guard.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"

#include <iterator>

namespace {

// Objects of the supported build the keyboard module reads.
constexpr std::uint32_t dialog_method = 0x7A135A;  // class table + 168 of a dialog we know
constexpr std::uint32_t dialog_method_entry = 168;
constexpr std::uint32_t focus_field = 216;
constexpr std::uint32_t child_list = 156;
constexpr std::uint32_t button_marker = 0x796D01;
constexpr std::uint32_t edit_class = 0x836314;
constexpr std::uint32_t edit_multiline = 212;
constexpr std::uint32_t dropdown_marker = 0x799FFB;
constexpr std::uint32_t dropdown_class = 0x835F2C;
constexpr std::uint32_t combo_marker = 0x798978;
constexpr std::uint32_t toolbar_class = 0x8322E4;
constexpr std::uint32_t toolbar_message_at = 0xB9FEC0;
constexpr std::uint32_t toolbar_continue = 1900;

// These limits bound the walk over the game's memory, so a damaged or circular list ends in a
// refusal instead of an endless loop.
constexpr unsigned max_candidates = 32;
constexpr unsigned max_nodes = 512;
constexpr unsigned max_depth = 16;

// While busy is set, on_message passes messages through untouched, so a press cannot start inside
// another. The verified flag is separate from enabled because it keeps its value after shutdown.
struct State {
    bool enabled = false;
    bool verified = false;
    bool trace = false;
    HHOOK hook = nullptr;
    HWND window = nullptr;
    bool busy = false;
    KeyboardNavKeyState keys[2];  // Enter, Escape
    r3_log_stream* log = nullptr;
};
State state;

bool switch_on(const char* name) {
    char value[8] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && value[0] == '1';
}

bool region_crc(std::uint32_t address, std::size_t size, std::uint32_t& crc) {
    return game_region_crc(address, size, crc);
}

// A failed read clears ok and yields 0, but success does not set ok again. Several reads can
// therefore share one flag that is tested once at the end.
std::uint32_t u32(std::uint32_t address, bool& ok) {
    std::uint32_t v = 0;
    if (!game_read_u32(address, v)) ok = false;
    return v;
}
std::uint16_t u16(std::uint32_t address, bool& ok) {
    std::uint16_t v = 0;
    if (!game_read_u16(address, v)) ok = false;
    return v;
}

// The open drop-down list holding the capture, ready to be closed by a click outside it.
bool closable_dropdown(std::uint32_t screen, std::uint32_t captured, std::uint32_t root) {
    if (captured > nav_max_id) return false;
    const std::uint32_t list = nav_game_calls().object_by_id(screen, captured);
    NavObject o, owner;
    // The id is compared again with the object found, so a list that no longer carries the
    // captured id is refused.
    if (!nav_object_of_class(list, dropdown_marker, o) || o.class_table != dropdown_class || o.id != captured)
        return false;
    bool ok = true;
    const std::uint32_t owner_at = u32(list + 0xB4, ok);
    if (!ok || !nav_object_of_class(owner_at, combo_marker, owner)) return false;
    // List and owner have to point at each other; a link in one direction could be left over from
    // an earlier list.
    if (u32(owner_at + 0xDC, ok) != list || !ok || o.parent != owner_at) return false;
    if (!nav_ancestors_live(list, root) || !nav_ancestors_live(owner_at, 0)) return false;
    if (u32(list + 0xEC, ok) != 0 || u32(list + 0xF4, ok) != 0 || u32(list + 0xF8, ok) != 0 || !ok) return false;
    const std::uint32_t value = u32(list + 0x100, ok), chosen = u32(owner_at + 0x31C, ok);
    return ok && value == chosen;
}

// One record is shared by the whole recursion, so the node limit counts the entire tree and not a
// single level.
struct Walk {
    KeyboardNavCandidate candidates[max_candidates];
    unsigned count = 0;
    bool overflow = false;  // more buttons with a role than we keep: none is unique then
    unsigned nodes = 0;
    unsigned toolbars = 0;
    std::uint32_t toolbar = 0;
};

// Walks the tree depth first and fails as a whole on the first inconsistency, because a choice
// made from part of a tree could miss a second matching button.
bool walk_children(std::uint32_t object, const NavObject& head, std::uint32_t dialog, unsigned depth, Walk& w) {
    if (depth > max_depth) return false;
    bool ok = true;
    std::uint32_t node = u32(object + child_list, ok);
    if (!ok) return false;
    while (node != 0) {
        if (++w.nodes > max_nodes) return false;
        std::uint32_t n[3];
        if (!game_read(node, n, sizeof n)) return false;
        NavObject child;
        // The child has to name this object as its parent, which rejects nodes that lead out of
        // the tree.
        if (!nav_object(n[2], child) || child.parent != object) return false;
        // A toolbar counts just as a direct child of the dialog; deeper ones are ignored.
        if (object == dialog && child.class_table == toolbar_class) {
            ++w.toolbars;
            w.toolbar = child.address;
        }
        std::uint32_t marker = 0;
        // An unreadable marker means the child is not treated as a button, and the walk goes on
        // into its children.
        if (game_read_u32(child.class_table + 92, marker) && marker == button_marker) {
            const std::uint32_t flags = u32(child.address + 0x40, ok);
            const std::uint16_t a = u16(child.address + 0x12E, ok), b = u16(child.address + 0x130, ok);
            const std::uint16_t st = u16(child.address + 0x132, ok), command = u16(child.address + 0x24, ok);
            if (!ok) return false;
            // Without flag 0x100 a button gets no role, so it neither is chosen nor makes another
            // one ambiguous.
            const int role = (flags & 0x100) ? keyboard_nav_role(a, b, st) : keyboard_nav_role_none;
            if (role != keyboard_nav_role_none) {
                if (w.count < max_candidates)
                    w.candidates[w.count++] = {child.address, child.id, head.id, command, role};
                else
                    w.overflow = true;
            }
        }
        if (!walk_children(child.address, child, dialog, depth + 1, w)) return false;
        node = n[0];
    }
    return true;
}

// Tests run from the most specific state to the most general: mouse capture, kind of dialog,
// focus, buttons, then the toolbar. Each early return leaves its cause in the reason, which
// first_press logs.
void press_with_locks(std::uint32_t key, std::uint32_t screen, KeyboardNavOutcome& out) {
    const NavGameCalls& calls = nav_game_calls();
    out.root = calls.active_root();
    NavObject root;
    if (!nav_object(out.root, root)) {
        out.reason = "no-active-dialog";
        return;
    }
    NavGameLock capture_lock(screen + nav_screen_capture_lock, 20);
    if (!capture_lock.held()) {
        out.reason = "capture-lock";
        return;
    }
    bool ok = true;
    out.capture = u32(screen + nav_screen_captured, ok);
    if (!ok) {
        out.reason = "capture-lock";
        return;
    }
    // A capture ends the press either way, so no dialog button is pressed while something holds
    // the mouse.
    if (out.capture != 0) {
        if (closable_dropdown(screen, out.capture, out.root)) {
            // Both halves of the lParam are 0xFFFF, which as signed coordinates is the point (-1,
            // -1).
            out.posted = calls.post(screen, out.capture, WM_LBUTTONDOWN, 0, 0xFFFFFFFFu);
            out.reason = "popup-close";
        } else {
            out.reason = "capture";
        }
        return;
    }
    std::uint32_t method = 0;
    // The method pointer in the class table identifies the dialog; one with another method there
    // is left alone.
    if (!game_read_u32(root.class_table + dialog_method_entry, method) || method != dialog_method) {
        out.reason = "unknown-dialog";
        return;
    }
    const std::uint32_t focus_id = u32(out.root + focus_field, ok);
    if (!ok) {
        out.reason = "invalid-focus";
        return;
    }
    // No focus at all is acceptable. A focus id that is set has to resolve to a live object below
    // the active root.
    if (focus_id != 0) {
        NavObject focus;
        out.focus = focus_id <= nav_max_id ? calls.object_by_id(screen, focus_id) : 0;
        if (!nav_object(out.focus, focus) || focus.id != focus_id) {
            out.reason = "invalid-focus";
            return;
        }
        if (focus.address == out.root || !nav_ancestors_live(focus.address, out.root)) {
            out.reason = "stale-focus";
            return;
        }
        // Enter belongs to the text in a multi-line edit. Escape goes on to the cancel button even
        // there.
        if (key == VK_RETURN && focus.class_table == edit_class && u32(focus.address + edit_multiline, ok) != 0 && ok) {
            out.reason = "multiline-edit";
            return;
        }
    }
    Walk w;
    if (!walk_children(out.root, root, out.root, 0, w)) {
        out.reason = "invalid-tree";
        return;
    }
    const int role = key == VK_RETURN ? keyboard_nav_role_confirm : keyboard_nav_role_cancel;
    unsigned index = 0;
    // After an overflow the list is incomplete, so a single match in it would not prove that the
    // button is unique.
    if (!w.overflow && keyboard_nav_choose(w.candidates, w.count, role, &index)) {
        const KeyboardNavCandidate& c = w.candidates[index];
        out.command = c.command;
        out.handle = c.id;
        if (c.id >= 1 && c.id <= nav_max_id && c.parent_id >= 1 && c.parent_id <= nav_max_id) {
            // Sent to the button's parent with the command in wParam and the button's id in
            // lParam, so both ids have to be in range first.
            out.posted = calls.post(screen, c.parent_id, WM_COMMAND, c.command, c.id);
            out.reason = "button-command";
        } else {
            out.reason = "context";
        }
        return;
    }
    out.reason = "no-unique-button";
    // The toolbar is a fallback for Enter alone, and just when no button with a role was found: a
    // lone cancel button is enough to rule it out.
    if (key != VK_RETURN || w.count != 0 || w.overflow || w.toolbars != 1) return;
    std::uint32_t message = 0;
    const std::uint32_t busy = u32(w.toolbar + 0x118, ok);
    const std::uint16_t mode = u16(w.toolbar + 0x1110, ok);
    // Windows hands out registered message numbers from 0xC000 to 0xFFFF. A value such as 0 or
    // 0x0401 is therefore refused and not posted.
    if (!ok || busy != 0 || mode == 18 || !game_read_u32(toolbar_message_at, message) || message < 0xC000 ||
        message > 0xFFFF)
        return;
    out.command = message;
    out.handle = root.id;
    out.posted = calls.post(screen, root.id, message, 0, toolbar_continue);
    out.reason = "toolbar-continue";
}

// GetKeyState follows the messages the thread has already retrieved, so it matches the moment of
// this key press; bit 0x8000 means down. Combinations such as Ctrl+Enter stay with the game.
bool modifiers_or_buttons_held() {
    static constexpr int keys[] = {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN,
                                   VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
    for (int k : keys)
        if (GetKeyState(k) & 0x8000) return true;
    return false;
}

// A first press on the game window: the game's post result (0 when nothing was posted).
int first_press(const MSG& m, int key_index) {
    // A smooth wheel scroll stops at a key press, as it does for the game's own keys.
    mouse_wheel_handle(m.hwnd, WM_KEYDOWN, m.wParam, m.lParam);
    state.busy = true;
    KeyboardNavOutcome out;
    std::uint32_t screen = 0, active = 0;
    // The order matters: the screen pointer has to be read and non-zero before the lock's address
    // is computed from it.
    if (game_read_u32(nav_screen_pointer, screen) && screen != 0 && game_read_u32(nav_ui_active_flag, active) &&
        active != 0 && GetForegroundWindow() == m.hwnd && !modifiers_or_buttons_held()) {
        // The UI lock comes first and the capture lock second, inside press_with_locks. If it is
        // not obtained, out keeps its defaults and nothing counts as posted.
        NavGameLock ui_lock(screen + nav_screen_ui_lock, 20);
        if (ui_lock.held()) out = keyboard_nav_press(static_cast<std::uint32_t>(m.wParam));
    }
    state.busy = false;
    KeyboardNavKeyState& k = state.keys[key_index];
    k.accepted = out.posted != 0;
    if (state.trace || out.posted != 0)
        r3_log(state.log, "keyboard key=%u root=%p focus=%p capture=%u command=%u handle=%u accepted=%d reason=%s\n",
               static_cast<unsigned>(m.wParam), reinterpret_cast<void*>(static_cast<std::uintptr_t>(out.root)),
               reinterpret_cast<void*>(static_cast<std::uintptr_t>(out.focus)), out.capture, out.command, out.handle,
               k.accepted ? 1 : 0, out.reason);
    return out.posted;
}

// A WH_GETMESSAGE hook can alter a message but not remove it, so the message becomes WM_NULL,
// which the game's loop receives as a no-op.
void take(MSG& m) {
    m.message = WM_NULL;
    m.wParam = 0;
    m.lParam = 0;
}

void on_message(MSG& m) {
    if (!state.enabled || state.busy || m.hwnd != state.window) return;
    // WM_SYSKEYUP is included because a key released while Alt is down arrives that way, and its
    // state still has to be ended.
    if (m.message != WM_KEYDOWN && m.message != WM_KEYUP && m.message != WM_SYSKEYUP) return;
    const int index = m.wParam == VK_RETURN ? 0 : m.wParam == VK_ESCAPE ? 1 : -1;
    if (index < 0) return;
    const int verdict =
        keyboard_nav_key_event(&state.keys[index], m.message == WM_KEYDOWN, (m.lParam & (1 << 30)) != 0);
    if (verdict == keyboard_nav_swallow) take(m);
    // The press the game acted on is not seen again by it: a post the game queued (1)
    // takes the key-down; its repeats and release are taken by the key's state.
    else if (verdict == keyboard_nav_act && first_press(m, index) == 1) take(m);
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam) {
    // A message peeked without removal comes by again later; reacting to PM_REMOVE alone counts
    // each press once.
    if (code == HC_ACTION && wparam == PM_REMOVE && lparam) {
        MSG& m = *reinterpret_cast<MSG*>(lparam);
        shim_guard("keyboard_hook", [&] { on_message(m); });
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void clear_keys() {
    state.keys[0] = {};
    state.keys[1] = {};
}

}  // namespace

// Takes the capture lock but not the UI lock, which first_press already holds when it calls this.
// Without a screen or an active_root function the default outcome comes back, with posted at 0.
KeyboardNavOutcome keyboard_nav_press(std::uint32_t key) {
    KeyboardNavOutcome out;
    std::uint32_t screen = 0;
    if (!game_read_u32(nav_screen_pointer, screen) || screen == 0 || !nav_game_calls().active_root) return out;
    press_with_locks(key, screen, out);
    return out;
}

// Resets the whole state, the hook handle included, so it belongs before attach. The module reads
// fixed addresses, hence the test of the image base and the checksums of the code regions before
// anything is enabled.
void keyboard_nav_init(r3_log_stream* log) {
    state = {};
    state.log = log;
    state.trace = switch_on("R3HD_KEYBOARD_TRACE");
    if (!switch_on("R3HD_DISABLE_KEYBOARD") && game_at_image_base()) {
        std::uint32_t failed = 0;
        if (nav_check_regions(keyboard_nav_regions, std::size(keyboard_nav_regions), region_crc, failed))
            state.enabled = state.verified = true;
        else
            r3_log(log, "keyboard signature mismatch at %08x\n", failed);
    }
    r3_log(log, "keyboard navigation enabled=%d (verified v1.40 UI; Enter/Escape)\n", state.enabled ? 1 : 0);
}

void keyboard_nav_attach(HWND window) {
    // Attaching the same window again does nothing while its hook stands. After a failed
    // installation the handle is null, so the next call tries again.
    if (!state.enabled || !window || (state.hook && state.window == window)) return;
    if (state.hook) UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
    clear_keys();
    state.window = window;
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    // Thread 0 would ask Windows for a hook on all threads of the desktop, so a failed lookup
    // installs none.
    state.hook = thread ? SetWindowsHookExW(WH_GETMESSAGE, keyboard_hook, nullptr, thread) : nullptr;
    r3_log(state.log, "keyboard thread hook attached=%d\n", state.hook ? 1 : 0);
}

void keyboard_nav_window_message(HWND window, UINT message, WPARAM wparam) {
    if (window != state.window || !state.window) return;
    // Once the focus is gone the key-up may go to another window. Without this reset a key could
    // stay marked as down and its next press be mistaken for a repeat.
    if (message == WM_DESTROY || message == WM_KILLFOCUS || (message == WM_ACTIVATEAPP && wparam == 0)) clear_keys();
}

bool keyboard_nav_verified() { return state.verified; }

void keyboard_nav_shutdown() {
    // Cleared before the hook is removed, so on_message ignores whatever still reaches it.
    state.enabled = false;
    if (state.hook) UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
    state.window = nullptr;
    clear_keys();
}
