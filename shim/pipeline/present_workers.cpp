#include "shim/pipeline/present_workers.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace {

// Below this many output pixels waking the helpers costs more than it saves.
constexpr std::uint64_t shared_from_pixels = 400000;
constexpr unsigned max_helpers = 3;

// What the helpers scale. Every band is claimed by exactly one thread: a helper claims
// its own when it wakes, and the game's thread, once its first band is done, claims and
// scales every band still unclaimed. So a helper that wakes late (a busy machine) or
// never costs time, not a wait: the game's thread only waits for bands a helper is
// actually scaling. The job is written while every band is still claimed from the last
// picture, and a helper reads it only after winning a claim, which the game's thread
// released after writing it.
struct Job {
    BilinearScaler* scaler = nullptr;
    PixelRows src, dst;
    unsigned bands = 1;
};

struct Helpers {
    Helpers() {
        for (auto& c : claimed) c.store(true);
    }
    bool tried = false;
    unsigned count = 0;
    HANDLE wake[max_helpers] = {};
    Job job;
    std::atomic<bool> claimed[max_helpers + 1];
    std::atomic<unsigned> done{0};
};
Helpers helpers;

void run_band(unsigned band) {
    const Job& j = helpers.job;
    j.scaler->scale_band(j.src, j.dst, band, j.bands);
    helpers.done.fetch_add(1, std::memory_order_release);
}

// Helpers run our SSE2 code: their stack is aligned here, as at every entry of the shim.
__attribute__((force_align_arg_pointer)) DWORD WINAPI helper_main(void* arg) {
    const auto band = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(arg));
    for (;;) {
        if (WaitForSingleObject(helpers.wake[band - 1], INFINITE) != WAIT_OBJECT_0) return 0;
        if (!helpers.claimed[band].exchange(true, std::memory_order_acq_rel)) run_band(band);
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
        HANDLE thread = CreateThread(nullptr, 64 * 1024, helper_main, reinterpret_cast<void*>(std::uintptr_t{i + 1}),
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
    unsigned bands = share ? helpers.count + 1 : 1;
    if (bands > 1 && !scaler.prepare(src.width, src.height, dst.width, dst.height, bands)) bands = 1;
    if (bands == 1) return scaler.prepare(src.width, src.height, dst.width, dst.height) && scaler.scale(src, dst);

    helpers.job = Job{&scaler, src, dst, bands};
    helpers.done.store(0, std::memory_order_relaxed);
    for (unsigned b = 1; b < bands; ++b) helpers.claimed[b].store(false, std::memory_order_release);
    for (unsigned i = 0; i + 1 < bands; ++i) SetEvent(helpers.wake[i]);
    run_band(0);
    for (unsigned b = 1; b < bands; ++b)
        if (!helpers.claimed[b].exchange(true, std::memory_order_acq_rel)) run_band(b);
    // What is left is being scaled right now, about as long as a band took here: wait
    // without a system call for a while, then give the processor away between looks.
    for (unsigned spins = 0; helpers.done.load(std::memory_order_acquire) != bands; ++spins) {
        if (spins < 20000) YieldProcessor();
        else Sleep(0);
    }
    return true;
}
