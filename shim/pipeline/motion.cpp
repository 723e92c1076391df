#include "shim/pipeline/motion.h"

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

bool (*button_reader)() = nullptr;

// The detail log says the first few times a present waited and when it was shown.
constexpr unsigned motion_log_limit = 16;
unsigned deferred_logs = 0, shown_logs = 0;

// The front child of an interface object: the value at (value at o + 8) + 4.
bool front_child(std::uint32_t object, std::uint32_t& child) {
    std::uint32_t children = 0;
    return game_read_u32(object + 8, children) && game_read_u32(children + 4, child) && child != 0;
}

}  // namespace

std::uint32_t native_motion() {
    const OverlayCalls& o = overlay();
    if (!o.supported() || o.has_window() || !frame_valid || holding_frame || present_native_committed() ||
        in_screen_init || awaiting_scene)
        return 0;
    std::uint32_t root = 0, screen = 0;
    if (!game_read_u32(ui_root_address, root) || !game_read_u32(ui_screen_address, screen) || !root || !screen)
        return 0;
    std::uint32_t layer = 0, f = 0, g = 0;
    if (!front_child(root, f) || !game_read_u32(root + 4, layer) || !front_child(layer, g)) return 0;
    std::uint32_t f_class = 0, g_class = 0;
    if (!game_read_u32(f, f_class) || !game_read_u32(g, g_class)) return 0;
    const std::uint32_t width = motion_slider_width(f_class, g_class);
    if (!width) return 0;
    std::uint32_t f_link = 0, control = 0, capture = 0;
    if (!game_read_u32(f + 80, f_link) || f_link != g) return 0;
    if (!game_read_u32(g + 32, control) || control == 0) return 0;
    if (!game_read_u32(screen + screen_capture_offset, capture) || capture != control) return 0;
    return width;
}

void motion_drag_move() {
    const std::uint32_t width = native_motion();
    if (!motion_timer && width) motion_timer = SetTimer(nullptr, 0, motion_timer_ms, motion_tick);
    motion_width.store(motion_timer ? width : 0);
}

void CALLBACK motion_tick(HWND, UINT, UINT_PTR id, DWORD) {
    if (id == 0 || id != motion_timer) return;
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
    motion_width.store(0);
    motion_pending.store(0);
}

void motion_timer_stop() {
    if (motion_timer) KillTimer(nullptr, motion_timer);
    motion_timer = 0;
}
