#pragma once
// The benchmarks' clock under Wine: the performance counter read and differences in
// seconds or milliseconds.
#include <windows.h>

namespace r3bench {

inline LARGE_INTEGER now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

inline double seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    static LARGE_INTEGER f{};
    if (!f.QuadPart) QueryPerformanceFrequency(&f);
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

inline double now_ms() {
    static const LARGE_INTEGER start = now();
    return seconds(start, now()) * 1000.0;
}

}  // namespace r3bench
