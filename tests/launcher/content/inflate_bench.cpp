// Throughput of inflateBounded (libdeflate) against zlib's uncompress and LodePNG's zlib
// decoder (the launcher's engine before) on the same 100 MB, in one run (host, optimised
// build: tools/bench-inflate.sh). Not part of the test command.
#include "launcher/content/readers.h"

#include <lodepng.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // The argument counts millions of bytes, so 5 means 5,000,000 and no argument means
    // 100,000,000. std::stoul throws on text without a number, which ends the run.
    const std::size_t size = (argc > 1 ? std::stoul(argv[1]) : 100) * 1000 * 1000;
    // Picture-like data: runs, gradients and noise, compressing to about three fifths.
    launcher::Bytes plain(size);
    // The fixed seed gives the same data in each run. Only the top bits of x are used below, since
    // the low bits of such a generator repeat after short periods.
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Kinds change every 4096 bytes: i = 5000 gives 5000 >> 12 = 1, the gradient with two
        // noisy bits. Kind 0 holds one value for 512 bytes, kind 2 is plain noise.
        std::size_t block = (i >> 12) % 3;
        plain[i] = block == 0 ? std::uint8_t(i >> 9) : block == 1 ? std::uint8_t((i & 255) ^ (x >> 30)) : std::uint8_t(x >> 24);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    launcher::Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, plain.data(), static_cast<uLong>(size), 6) != Z_OK) return 1;
    packed.resize(packedSize);

    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    launcher::Bytes a = launcher::inflateBounded(packed.data(), packed.size(), launcher::InflateFormat::zlib, size);
    auto t1 = clock::now();
    // The buffer is created inside the timed span, so zlib's figure includes allocating and
    // zeroing it.
    launcher::Bytes b(size);
    uLongf bSize = static_cast<uLongf>(size);
    int rc = uncompress(b.data(), &bSize, packed.data(), static_cast<uLong>(packed.size()));
    auto t2 = clock::now();
    unsigned char* c = nullptr;
    std::size_t cSize = 0;
    LodePNGDecompressSettings settings;
    lodepng_decompress_settings_init(&settings);
    settings.max_output_size = size;
    unsigned lodeError = lodepng_zlib_decompress(&c, &cSize, packed.data(), packed.size(), &settings);
    auto t3 = clock::now();
    // The size is compared before the bytes, because std::equal reads as many bytes from c as
    // plain holds.
    const bool lodeOk = lodeError == 0 && cSize == size && std::equal(plain.begin(), plain.end(), c);
    std::free(c);
    if (a != plain || rc != Z_OK || bSize != size || b != plain || !lodeOk) {
        std::fprintf(stderr, "mismatch\n");
        return 1;
    }
    auto secs = [](auto d) { return std::chrono::duration<double>(d).count(); };
    // The printed ratios divide by the other decoder's time: 0.1 s against 0.4 s prints 0.25, so
    // below 1 means inflateBounded was faster.
    double own = secs(t1 - t0), zl = secs(t2 - t1), lode = secs(t3 - t2);
    double mb = size / 1e6;
    std::printf("data %.0f MB, packed %.1f MB\n", mb, packed.size() / 1e6);
    std::printf("inflateBounded (libdeflate): %.3f s, %.0f MB/s\n", own, mb / own);
    std::printf("zlib uncompress:             %.3f s, %.0f MB/s (inflateBounded takes %.2f x its time)\n", zl, mb / zl,
                own / zl);
    std::printf("LodePNG zlib decoder:        %.3f s, %.0f MB/s (inflateBounded takes %.2f x its time)\n", lode,
                mb / lode, own / lode);
    return 0;
}
