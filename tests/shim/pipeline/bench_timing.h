#pragma once
// Timing for the pipeline benchmarks under Wine: a millisecond clock, the best of several
// runs, and the stand-in renderer's exports called directly (not through the shim).
#include "tests/support/bench_clock.h"

#include <windows.h>

namespace r3bench {

// Best of `rounds` runs of `n` calls, in ms per call.
template <class F>
double best(int rounds, int n, F f) {
    double b = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = now_ms();
        for (int i = 0; i < n; ++i) f(i);
        const double t = (now_ms() - t0) / n;
        if (t < b) b = t;
    }
    return b;
}

inline HMODULE renderer = nullptr;
template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(renderer, name)));
}

}  // namespace r3bench
