/*
 * Builds the test data in memory: a repeatable byte pattern, and the same bytes packed as zlib,
 * raw deflate or bzip2. A test keeps the plain bytes, packs them with one of the helpers and
 * compares what the reader under test returns.
 */
#pragma once
// Compressed fixtures made on the fly with the same libraries the launcher links, so the
// tests carry no binary files.
#include "launcher/content/readers.h"

#include <bzlib.h>
#include <lodepng.h>

#include <cstdlib>
#include <string_view>

namespace r3test {

inline launcher::Bytes bytesOf(std::string_view s) { return launcher::Bytes(s.begin(), s.end()); }

// The same seed gives the same bytes, and a shorter pattern is a prefix of a longer one. Taking
// the top byte matters, as the low bits of such a generator repeat quickly.
inline launcher::Bytes pattern(std::size_t n, unsigned seed = 1) {
    launcher::Bytes b(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

inline launcher::Bytes zlibOf(const launcher::Bytes& plain) {
    std::vector<unsigned char> out;
    lodepng::compress(out, plain.data(), plain.size());
    return launcher::Bytes(out.begin(), out.end());
}

inline launcher::Bytes deflateOf(const launcher::Bytes& plain) {
    unsigned char* out = nullptr;
    std::size_t n = 0;
    LodePNGCompressSettings s;
    lodepng_compress_settings_init(&s);
    // Writes the bare stream, without zlib header or Adler-32, into a malloc buffer that must be
    // freed after copying.
    lodepng_deflate(&out, &n, plain.data(), plain.size(), &s);
    launcher::Bytes b(out, out + n);
    std::free(out);
    return b;
}

inline launcher::Bytes bzipOf(const launcher::Bytes& plain) {
    // bzip2 asks for 1% plus 600 bytes of headroom, so 5000 bytes get 5650.
    unsigned n = static_cast<unsigned>(plain.size() + plain.size() / 100 + 600);
    launcher::Bytes out(n);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &n,
                             const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                             static_cast<unsigned>(plain.size()), 9, 0, 0);
    out.resize(n);
    return out;
}

}  // namespace r3test
