#include "shim/pipeline/motion.h"

#include "shim/core/entry_guard.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"
#include "shim/pipeline/overlay_calls.h"
#include "shim/pipeline/present.h"

std::atomic<std::uint32_t> motion_width{0};
std::atomic<std::uint32_t> motion_pending{0};
std::uint32_t motion_since = 0;
UINT_PTR motion_timer = 0;

namespace {

// The game's user-interface root and its current screen (supported build).
constexpr std::uint32_t ui_root_address = 0x1C6BF34u, ui_screen_address = 0x1C6BF4Cu;
// The control holding the mouse capture, in the screen object.
constexpr std::uint32_t screen_capture_offset = 0x4140u;
static_assert(ui_screen_address == ui_root_address + 24, "both pointers in one read");

bool (*button_reader)() = nullptr;

// The detail log says the first few times a present waited and when it was shown.
constexpr unsigned motion_log_limit = 16;
unsigned deferred_logs = 0, shown_logs = 0;

// The presentation's and the overlay's side of the recognition: cheap, asked on every move.
bool motion_allowed() {
    const OverlayCalls& o = overlay();
    return o.supported() && !o.has_window() && frame_valid && !holding_frame && !present_native_committed() &&
           !in_screen_init && !awaiting_scene;
}

// The game's side: the slider in front that holds the mouse, read from its objects. Words
// that lie close together are read at once (8 reads instead of 12): each read is a call into
// the server under Wine.
std::uint32_t slider_in_front() {
    std::uint32_t pointers[7] = {};  // root at 0x1C6BF34 .. current screen at 0x1C6BF4C
    if (!game_read(ui_root_address, pointers, sizeof pointers)) return 0;
    const std::uint32_t root = pointers[0], screen = pointers[6];
    if (!root || !screen) return 0;
    // The front child of an interface object o is the value at (value at o + 8) + 4.
    std::uint32_t r[2] = {}, f = 0, layer_children = 0, g = 0;
    if (!game_read(root + 4, r, sizeof r) || !game_read_u32(r[1] + 4, f) || f == 0) return 0;  // r[0]: layer
    if (!game_read_u32(r[0] + 8, layer_children) || !game_read_u32(layer_children + 4, g) || g == 0) return 0;
    std::uint32_t fw[21] = {}, gw[9] = {};  // f's class word .. f + 80, g's class word .. g + 32
    if (!game_read(f, fw, sizeof fw) || !game_read(g, gw, sizeof gw)) return 0;
    const std::uint32_t width = motion_slider_width(fw[0], gw[0]);
    const std::uint32_t control = gw[8];
    if (!width || fw[20] != g || control == 0) return 0;
    std::uint32_t capture = 0;
    if (!game_read_u32(screen + screen_capture_offset, capture) || capture != control) return 0;
    return width;
}

// The game's objects are read once per press of the button, not on every move: under Wine
// one read of the own process's memory costs about 0.1 ms (ReadProcessMemory is a call into
// the server), and the eight of a recognition on each move of a drag would take most of a
// millisecond from the game's window thread each time.
bool drag_read = false;
std::uint32_t drag_slider = 0;

void motion_step();

}  // namespace

std::uint32_t native_motion() { return motion_allowed() ? slider_in_front() : 0; }

void motion_drag_move() {
    std::uint32_t width = 0;
    if (motion_allowed()) {
        if (!drag_read) {
            drag_slider = slider_in_front();
            drag_read = true;
        }
        width = drag_slider;
    }
    if (!motion_timer && width) motion_timer = SetTimer(nullptr, 0, motion_timer_ms, motion_tick);
    motion_width.store(motion_timer ? width : 0);
}

void motion_drag_end() {
    drag_read = false;
    motion_width.store(0);
}

void CALLBACK motion_tick(HWND, UINT, UINT_PTR id, DWORD) {
    if (id == 0 || id != motion_timer) return;
    // Windows calls the timer: a boundary like the window procedure.
    shim_guard("motion_tick", [] { motion_step(); });
}

namespace {

void motion_step() {
    if (!motion_left_held()) motion_width.store(0);
    if (motion_pending.load()) {
        // The repaint shows the held-back picture and clears motion_pending.
        const std::uint32_t waited = present_now() - motion_since;
        if (presenting.load() == 0 && waited >= motion_delay_ms) {
            repaint_committed();
            if (!motion_pending.load() && shown_logs < motion_log_limit) {
                ++shown_logs;
                r3_log(log_file, "motion shown after_ms=%u\n", waited);
            }
        }
    } else if (motion_width.load() == 0 && presenting.load() == 0) {
        motion_timer_stop();
    }
}

}  // namespace

bool motion_left_held() {
    if (button_reader) return button_reader();
    return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}

void motion_set_button_reader(bool (*held)()) { button_reader = held; }

MotionOutput motion_present_decision(const std::uint32_t* next, const std::uint32_t* shown, const PresentRect* rects,
                                     unsigned count) {
    const std::uint32_t width = motion_width.load();
    if (width == 0 || motion_pending.load() != 0 || !motion_left_held()) return MotionOutput::present;
    return motion_output(next, shown, rects, count, width);
}

void motion_deferred(std::uint32_t now, std::uint32_t present, const PresentRect& rect) {
    motion_since = now;
    motion_pending.store(1);
    if (deferred_logs < motion_log_limit) {
        ++deferred_logs;
        r3_log(log_file, "motion deferred present=%u rect=%dx%d slider=%u\n", present, rect.right - rect.left,
               rect.bottom - rect.top, motion_width.load());
    }
}

// Detach and screen set-up: no drag is tracked any more.
void present_clear_motion() {
    drag_read = false;
    motion_width.store(0);
    motion_pending.store(0);
}

void motion_timer_stop() {
    if (motion_timer) KillTimer(nullptr, motion_timer);
    motion_timer = 0;
}
