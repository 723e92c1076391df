// Fuzz target of `peImageEnd`: any bytes as a program's first bytes. An end is only found
// for a complete header and section table, and it is the largest end of the headers and of
// the sections with raw data, as read independently here.
#include "launcher/content/hd_pack.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace launcher;

namespace {
std::uint64_t le(const std::uint8_t* p, unsigned n) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader must not look past `length`: hand it a copy of exactly that size.
    const std::vector<std::uint8_t> head(data, data + size);
    const auto end = peImageEnd(head.data(), head.size());
    if (!end) return 0;
    if (size < 64) std::abort();
    const std::uint64_t pe = le(data + 60, 4);
    if (pe + 24 + 64 > size) std::abort();
    const std::uint64_t sections = le(data + pe + 6, 2), table = pe + 24 + le(data + pe + 20, 2);
    if (table + 40 * sections > size) std::abort();
    std::uint64_t expect = le(data + pe + 24 + 60, 4);
    for (std::uint64_t i = 0; i < sections; ++i) {
        const std::uint64_t raw = le(data + table + 40 * i + 16, 4);
        if (raw) expect = std::max(expect, le(data + table + 40 * i + 20, 4) + raw);
    }
    if (*end != expect) std::abort();
    return 0;
}
