#include "shim/pipeline/present_workers.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace {

// Below this many output pixels waking the helpers costs more than it saves.
constexpr std::uint64_t shared_from_pixels = 400000;
constexpr unsigned max_helpers = 3;

// What the helpers scale. The picture is cut into more bands than there are threads, and
// every thread (the game's included) claims the next unclaimed band until none is left, so
// a helper that wakes late (a busy machine) or never costs time, not a wait: the game's
// thread only waits for bands a helper is actually scaling. The bands to claim are one
// word, the band count in its upper half and the next band in its lower half: the job is
// written before that word is published (release), a helper reads the job only after its
// claim (acquire) succeeded, and a claim on a word of an earlier picture finds no band
// left. The job is written again only after every band of the last one was done.
struct Job {
    BilinearScaler* scaler = nullptr;
    PixelRows src, dst;
};

struct Helpers {
    bool tried = false;
    unsigned count = 0;
    HANDLE wake[max_helpers] = {};
    Job job;
    std::atomic<std::uint32_t> bands_to_claim{0};
    std::atomic<unsigned> done{0};
};
Helpers helpers;

// The next band of the current picture and the picture's band count, or false when none
// is left.
bool claim(unsigned* band, unsigned* bands) {
    std::uint32_t v = helpers.bands_to_claim.load(std::memory_order_acquire);
    for (;;) {
        if ((v & 0xFFFFu) >= (v >> 16)) return false;
        if (helpers.bands_to_claim.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            *band = v & 0xFFFFu;
            *bands = v >> 16;
            return true;
        }
    }
}

// Scales bands of the current picture until none is left.
void run_bands() {
    unsigned band = 0, bands = 0;
    while (claim(&band, &bands)) {
        const Job& j = helpers.job;
        j.scaler->scale_band(j.src, j.dst, band, bands);
        helpers.done.fetch_add(1, std::memory_order_release);
    }
}

// Helpers run our SSE2 code: their stack is aligned here, as at every entry of the shim.
// Woken, a helper scales what it can still claim of the picture and sleeps again. It does
// not wait for bands to come: helpers woken ahead of the picture and watching for it cost
// the game's frames more than they saved (measured in the stand-in game's menu frames on a
// 1920 x 1080 screen, 4:3 and stretched: 4.3-5.3 ms against 4.0-4.3 ms a frame), as they
// take processors from the game's thread while it waits on Wine's visible surface.
__attribute__((force_align_arg_pointer)) DWORD WINAPI helper_main(void* arg) {
    const auto index = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(arg));
    for (;;) {
        if (WaitForSingleObject(helpers.wake[index], INFINITE) != WAIT_OBJECT_0) return 0;
        run_bands();
    }
}

// Started once, from the game's thread; each helper waits on its own event. A helper that
// cannot be started leaves the ones before it.
void start_helpers() {
    helpers.tried = true;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const unsigned wanted = info.dwNumberOfProcessors > 1 ? info.dwNumberOfProcessors - 1 : 0;
    for (unsigned i = 0; i < wanted && i < max_helpers; ++i) {
        HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!wake) break;
        helpers.wake[i] = wake;
        HANDLE thread = CreateThread(nullptr, 64 * 1024, helper_main, reinterpret_cast<void*>(std::uintptr_t{i}),
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!thread) {
            CloseHandle(wake);
            helpers.wake[i] = nullptr;
            break;
        }
        CloseHandle(thread);  // it runs until the process ends
        helpers.count = i + 1;
    }
}

}  // namespace

bool present_scale(BilinearScaler& scaler, const PixelRows& src, const PixelRows& dst) {
    const bool share = static_cast<std::uint64_t>(dst.width) * dst.height >= shared_from_pixels;
    if (share && !helpers.tried) start_helpers();
    // Two bands a thread: a thread that comes late still finds work, and no band is so
    // small that its two blended rows at the start weigh.
    unsigned bands = share && helpers.count > 0 ? 2 * (helpers.count + 1) : 1;
    if (bands > BilinearScaler::max_bands) bands = BilinearScaler::max_bands;
    if (bands > 1 && !scaler.prepare(src.width, src.height, dst.width, dst.height, bands)) bands = 1;
    if (bands == 1) return scaler.prepare(src.width, src.height, dst.width, dst.height) && scaler.scale(src, dst);

    helpers.job = Job{&scaler, src, dst};
    helpers.done.store(0, std::memory_order_relaxed);
    helpers.bands_to_claim.store(static_cast<std::uint32_t>(bands) << 16, std::memory_order_release);
    for (unsigned i = 0; i < helpers.count; ++i) SetEvent(helpers.wake[i]);
    run_bands();
    // What is left is being scaled right now, about as long as a band took here: wait
    // without a system call for a while, then give the processor away between looks.
    for (unsigned spins = 0; helpers.done.load(std::memory_order_acquire) != bands; ++spins) {
        if (spins < 20000) YieldProcessor();
        else Sleep(0);
    }
    return true;
}
