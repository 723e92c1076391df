// Throughput of inflateBounded (LodePNG) against zlib's uncompress on the same 100 MB,
// in one run (host, optimised build: tools/bench-inflate.sh). Not part of the test command.
#include "launcher/content/readers.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // The argument counts millions of bytes, not MiB, matching the division by 1e6 in the report.
    const std::size_t size = (argc > 1 ? std::stoul(argv[1]) : 100) * 1000 * 1000;
    // Picture-like data: runs, gradients and noise, compressing to about three fifths.
    launcher::Bytes plain(size);
    // A fixed seed gives the same data on every run, so results stay comparable.
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        std::size_t block = (i >> 12) % 3;
        // The three kinds alternate every 4096 bytes: a value held for 512 bytes, a 0 to 255 ramp
        // with its two low bits disturbed, and generator noise.
        plain[i] = block == 0 ? std::uint8_t(i >> 9) : block == 1 ? std::uint8_t((i & 255) ^ (x >> 30)) : std::uint8_t(x >> 24);
    }
    // Worst-case capacity going in; compress2 overwrites it with the real length, to which the
    // buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    launcher::Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, plain.data(), static_cast<uLong>(size), 6) != Z_OK) return 1;
    packed.resize(packedSize);

    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    launcher::Bytes a = launcher::inflateBounded(packed.data(), packed.size(), launcher::InflateFormat::zlib, size);
    auto t1 = clock::now();
    // Created after t1, so zlib's time includes allocating its output, just as inflateBounded's
    // time includes building its result.
    launcher::Bytes b(size);
    uLongf bSize = static_cast<uLongf>(size);
    int rc = uncompress(b.data(), &bSize, packed.data(), static_cast<uLong>(packed.size()));
    auto t2 = clock::now();
    // Compared only after the last clock reading, so checking costs neither side time.
    if (a != plain || rc != Z_OK || bSize != size || b != plain) {
        std::fprintf(stderr, "mismatch\n");
        return 1;
    }
    double lode = std::chrono::duration<double>(t1 - t0).count(), zl = std::chrono::duration<double>(t2 - t1).count();
    double mb = size / 1e6;
    std::printf("data %.0f MB, packed %.1f MB\n", mb, packed.size() / 1e6);
    std::printf("inflateBounded (LodePNG): %.3f s, %.0f MB/s\n", lode, mb / lode);
    std::printf("zlib uncompress:          %.3f s, %.0f MB/s\n", zl, mb / zl);
    std::printf("LodePNG takes %.2f x the time of zlib\n", lode / zl);
    return 0;
}
