#pragma once
// Timing for the pipeline benchmarks under Wine: a millisecond clock, the best of several
// runs, and the stand-in renderer's exports called directly (not through the shim).
#include <windows.h>

namespace r3bench {

inline double now_ms() {
    static LARGE_INTEGER f{};
    if (!f.QuadPart) QueryPerformanceFrequency(&f);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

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
