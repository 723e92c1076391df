#pragma once
// The mouse wheel over the game's controls: list boxes, scroll bars, mode-8 sliders,
// number fields with a hidden scroll bar, content panes and an open drop-down list. The
// module proves the game build once (CRC-32 of its code regions), then turns each wheel or
// tilt-wheel message over a control into the scroll messages (or arrow clicks) the game
// itself handles, posted through the game's own function. It only tries the game's UI
// lock, never waits for it. Everything runs on the game's window thread.
#include <windows.h>

#include <cstdint>

struct r3_log_stream;

void mouse_wheel_init(r3_log_stream* log);
// 1 when the message was consumed (the game must not see it).
int mouse_wheel_handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void mouse_wheel_shutdown();
// The 15 ms step timer (a thread timer without a window).
void CALLBACK pending_tick(HWND window, UINT message, UINT_PTR id, DWORD time);

// The game functions the module calls, behind one seam so that tests can run the module on
// memory laid out at the game's addresses (game_memory_set_reader) without the game.
struct WheelGameCalls {
    // Constructs the single-lock object `slot` (0 UI lock, 1 capture lock) on the
    // synchronisation object and tries it without waiting; true when locked.
    bool (*lock_try)(int slot, std::uint32_t sync_object);
    void (*lock_release)(int slot);
    std::uint32_t (*active_root)();
    std::uint32_t (*object_by_id)(std::uint32_t screen, std::uint32_t id);
    std::uint32_t (*child_at_point)(std::uint32_t root, std::int32_t x, std::int32_t y);
    bool (*post)(std::uint32_t screen, std::uint32_t id, std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
};
// nullptr restores the game's own functions.
void mouse_wheel_set_game_calls(const WheelGameCalls* calls);
// Tests: the module's switches as init left them.
struct WheelSwitches {
    bool enabled, numeric, content, trace;
};
WheelSwitches mouse_wheel_switches();
// Tests: whether a smooth scroll is pending.
bool mouse_wheel_pending();
