// Benchmark of the shim's window procedure under Wine (tools/bench-wndproc.sh; no ctest
// entry): messages sent to a window the shim subclassed against the same messages sent to
// a window of the same class that has only the game's procedure, in the same run, per kind
// of message and for a mix of them; and the allocations the shim makes per message, counted
// by this program's own operator new. The drag case reads a slider's objects with what the
// shim's reader does per read (the proof, then ReadProcessMemory).
#include "shim/core/display.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/window_subclass.h"
#include "shim/diag/game_memory.h"
#include "shim/diag/memory_proof.h"
#include "shim/pipeline/motion.h"
#include "shim/pipeline/overlay_calls.h"

#include "tests/shim/pipeline/bench_timing.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

std::atomic<unsigned long> allocations{0};

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using u32 = std::uint32_t;
using r3bench::best;

volatile unsigned long game_messages = 0;

// The game's procedure: counts, then what a game leaves to Windows.
LRESULT CALLBACK game_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    game_messages = game_messages + 1;
    return DefWindowProcW(w, m, wp, lp);
}

u32& word(u32 address) { return *reinterpret_cast<u32*>(static_cast<std::uintptr_t>(address)); }

// The game's pointer block (root at 0x1C6BF34 .. current screen at 0x1C6BF4C); this
// program's heap lies at that address, so it lives here and the reader below translates it.
u32 pointers[7];

// What the shim's reader does for each read (the proof, then ReadProcessMemory on the own
// process), after putting the game's pointer block onto `pointers`.
bool bench_read(u32 address, void* out, std::size_t size) {
    if (address >= 0x1C6BF34 && address < 0x1C6BF34 + sizeof pointers)
        address = static_cast<u32>(reinterpret_cast<std::uintptr_t>(&pointers[0])) + (address - 0x1C6BF34);
    if (!memory_readable(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), size)) return false;
    SIZE_T done = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)), out,
                             size, &done) &&
           done == size;
}

// A 159-pixel slider holding the mouse: what a drag over the real game reads.
bool map_slider() {
    void* block = VirtualAlloc(nullptr, 0x10000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) return false;
    const u32 b = static_cast<u32>(reinterpret_cast<std::uintptr_t>(block));
    const u32 r = b, layer = b + 0x200, f = b + 0x400, g = b + 0x500, s = b + 0x1000;
    word(r + 4) = layer;
    word(r + 8) = b + 0x100;
    word(b + 0x104) = f;
    word(layer + 8) = b + 0x300;
    word(b + 0x304) = g;
    word(f) = 0x832964;
    word(f + 80) = g;
    word(g) = 0x81E734;
    word(g + 32) = 0x4D2;
    word(s + 0x4140) = 0x4D2;
    pointers[0] = r;
    pointers[6] = s;
    game_memory_set_reader(bench_read);
    // The bench's memory holds no game code: the overlay's own functions with its build
    // checks taken as passed, as in the supported game.
    static const OverlayCalls proved{lineup_snapshot,   lineup_toggle,          lineup_is_on,
                                     lineup_has_window, [] { return true; },    lineup_transfer_window,
                                     lineup_pointer,    lineup_defer,           lineup_timer_stop,
                                     lineup_switch_off};
    overlay_set_calls(&proved);
    return native_motion() == 159;
}

struct Kind {
    const char* name;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    WNDCLASSW wc{};
    wc.lpfnWndProc = game_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"R3WndprocBench";
    RegisterClassW(&wc);
    HWND shimmed = CreateWindowExW(0, wc.lpszClassName, L"shim", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    HWND plain = CreateWindowExW(0, wc.lpszClassName, L"game", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    game_window = shimmed;
    display_state().attached_window = shimmed;
    frame_valid = true;
    if (!shimmed || !plain || !subclass_install(shimmed, hd_wndproc) || !map_slider()) {
        std::printf("bench-wndproc: set-up failed\n");
        return 1;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

    const Kind kinds[] = {
        {"mouse move", WM_MOUSEMOVE, 0, MAKELPARAM(400, 300)},
        {"drag over the slider", WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(401, 300)},
        {"left button down", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300)},
        {"left button up", WM_LBUTTONUP, 0, MAKELPARAM(400, 300)},
        {"key down (A)", WM_KEYDOWN, 'A', 1},
        {"key up (A)", WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u)},
        {"set cursor", WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
        {"hit test", WM_NCHITTEST, 0, MAKELPARAM(400, 300)},
        {"timer", WM_TIMER, 1, 0},
    };
    std::printf("window procedure under Wine (microseconds per message, best of 5 x %d; floor: the same message\n"
                "to a window of the same class with only the game's procedure)\n", n);
    std::printf("  %-24s %8s %8s %8s %12s\n", "message", "game", "shim", "added", "allocations");
    double added_sum = 0;
    bool aim_held = true;
    for (const Kind& k : kinds) {
        const double floor = best(5, n, [&](int) { SendMessageW(plain, k.message, k.wparam, k.lparam); }) * 1000.0;
        const unsigned long before = allocations.load();
        const double shim = best(5, n, [&](int) { SendMessageW(shimmed, k.message, k.wparam, k.lparam); }) * 1000.0;
        const unsigned long allocated = allocations.load() - before;
        motion_timer_stop();  // the drag started the motion timer
        present_clear_motion();
        const double added = shim - floor;
        added_sum += added;
        std::printf("  %-24s %8.3f %8.3f %8.3f %12lu\n", k.name, floor, shim, added, allocated);
        if (added > 20.0 || allocated) aim_held = false;
    }
    // The first move of each press reads the game's objects.
    {
        const double floor = best(5, n / 10 + 1, [&](int) {
            SendMessageW(plain, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300));
            SendMessageW(plain, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(401, 300));
        }) * 1000.0;
        const double shim = best(5, n / 10 + 1, [&](int) {
            SendMessageW(shimmed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300));
            SendMessageW(shimmed, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(401, 300));
        }) * 1000.0;
        motion_timer_stop();
        present_clear_motion();
        std::printf("  %-24s %8.3f %8.3f %8.3f   (a press and its first move, once per drag)\n", "press + first drag move",
                    floor, shim, shim - floor);
    }
    // A mix as play brings them: a press, a drag of 30 moves and the release, ten plain
    // moves with the cursor and hit-test queries they cause, a key press and two timers.
    std::vector<const Kind*> mix = {&kinds[2]};
    for (int i = 0; i < 30; ++i) mix.push_back(&kinds[1]);
    mix.push_back(&kinds[3]);
    for (int i = 0; i < 10; ++i) mix.push_back(&kinds[0]);
    for (int i = 0; i < 5; ++i) mix.push_back(&kinds[6]), mix.push_back(&kinds[7]);
    mix.insert(mix.end(), {&kinds[4], &kinds[5], &kinds[8], &kinds[8]});
    const int m = static_cast<int>(mix.size());
    const int rounds = (n / m + 1) * m;
    const double floor = best(5, rounds, [&](int i) {
        const Kind& k = *mix[i % m];
        SendMessageW(plain, k.message, k.wparam, k.lparam);
    }) * 1000.0;
    const unsigned long before = allocations.load();
    const double shim = best(5, rounds, [&](int i) {
        const Kind& k = *mix[i % m];
        SendMessageW(shimmed, k.message, k.wparam, k.lparam);
    }) * 1000.0;
    const unsigned long allocated = allocations.load() - before;
    motion_timer_stop();
    std::printf("  %-24s %8.3f %8.3f %8.3f %12lu   (%d messages a round)\n", "mix", floor, shim, shim - floor,
                allocated, m);
    // What one read of the game's memory costs, and its two parts.
    volatile u32 sink = 0;
    const u32 at = static_cast<u32>(reinterpret_cast<std::uintptr_t>(&pointers[0]));
    game_memory_set_reader(nullptr);
    const double read_us = best(5, n, [&](int) {
        u32 v = 0;
        game_read_u32(at, v);
        sink = sink + v;
    }) * 1000.0;
    const double proof_us = best(5, n, [&](int) { sink = sink + memory_readable(&pointers[0], 4); }) * 1000.0;
    const double rpm_us = best(5, n, [&](int) {
        u32 v = 0;
        SIZE_T done = 0;
        ReadProcessMemory(GetCurrentProcess(), &pointers[0], &v, 4, &done);
        sink = sink + v;
    }) * 1000.0;
    std::printf("one 32-bit read of game memory: %.3f us (its proof %.3f us, ReadProcessMemory %.3f us); "
                "the slider recognition makes 8\n", read_us, proof_us, rpm_us);
    std::printf("added per message: %.3f us over the kinds, %.3f us in the mix (aim: at most 20 us on average, no "
                "allocation): %s\n",
                added_sum / static_cast<double>(sizeof kinds / sizeof kinds[0]), shim - floor,
                aim_held && shim - floor <= 20.0 && allocated == 0 ? "holds" : "missed");
    DestroyWindow(shimmed);
    DestroyWindow(plain);
    return 0;
}
