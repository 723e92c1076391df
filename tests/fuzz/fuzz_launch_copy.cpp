// Fuzz target of the launch copy and its PE checksum.
//   - The checksum itself on the input's bytes, at a checksum field the input chooses,
//     against a plain reference sum here and the Balancing builder's checksum.
//   - makeLaunchCopy on a program of the size the launch-patch table accepts, built from
//     the input: its bytes repeated, the table's required patterns planted unless byte 0
//     says otherwise (then the program must be refused), the size inside or just outside the
//     accepted range. A copy differs from the program only in the written code and the
//     checksum field, and carries the checksum of its own bytes.
#include "builddata/build_data.h"
#include "launcher/base/require.h"
#include "launcher/content/balancing05.h"
#include "launcher/install/game_launch_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace launcher;

namespace {

void check(bool c) {
    if (!c) std::abort();
}

// Sums 16-bit words in 64 bits and folds once at the end.
std::uint32_t referenceChecksum(const std::uint8_t* p, std::size_t n, std::size_t field) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        std::uint32_t word = (i >= field && i < field + 4) ? 0 : p[i];
        if (i + 1 < n && !(i + 1 >= field && i + 1 < field + 4)) word |= std::uint32_t(p[i + 1]) << 8;
        sum += word;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + n);
}

std::optional<std::size_t> tableNumber(std::string_view key, std::size_t field) {
    const auto v = build_data::value("launch_patch", key, field);
    if (!v || v->empty()) return std::nullopt;
    std::size_t n = 0;
    for (char c : *v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

struct Pattern {
    std::size_t at = 0;
    std::vector<std::uint8_t> required, written;
};

struct Table {
    bool ok = false;
    std::size_t minSize = 0, maxSize = 0, field = 0;
    Pattern patterns[3];
};

const Table& table() {
    static const Table t = [] {
        Table r;
        const auto lo = tableNumber("size", 1), hi = tableNumber("size", 2), f = tableNumber("checksum", 1);
        if (!lo || !hi || !f) return r;
        r.minSize = *lo;
        r.maxSize = *hi;
        r.field = *f;
        const char* keys[3] = {"code", "dot", "registry_value"};
        for (int k = 0; k < 3; ++k) {
            const auto at = tableNumber(keys[k], 1);
            const auto required = build_data::value("launch_patch", keys[k], 2);
            if (!at || !required) return r;
            r.patterns[k].at = *at;
            r.patterns[k].required = build_data::hexBytes(*required).value_or(std::vector<std::uint8_t>{});
            if (k == 0) {
                const auto written = build_data::value("launch_patch", keys[k], 3);
                if (!written) return r;
                r.patterns[k].written = build_data::hexBytes(*written).value_or(std::vector<std::uint8_t>{});
            }
        }
        r.ok = true;
        return r;
    }();
    return t;
}

void checksums(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return;
    const std::size_t field = (std::size_t(data[0]) | std::size_t(data[1]) << 8) % (size - 3) & ~std::size_t(1);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::uint32_t ours = peChecksum(bytes, field);
    check(ours == referenceChecksum(data, size, field));
    check(ours == peImageChecksum(Bytes(data, data + size), field));
}

void launchCopy(const std::uint8_t* data, std::size_t size) {
    const Table& t = table();
    if (!t.ok || size < 5) return;
    const std::uint8_t flags = data[0];
    std::size_t length = t.minSize + (std::size_t(data[1]) | std::size_t(data[2]) << 8 | std::size_t(data[3]) << 16) %
                                         (t.maxSize - t.minSize + 1);
    const bool outside = (flags & 0x18) == 0x18;
    if (outside) length = flags & 0x20 ? t.maxSize + 1 : t.minSize - 1;
    const std::uint8_t* fill = data + 4;
    const std::size_t fillSize = size - 4;
    std::string exe(length, '\0');
    std::memcpy(exe.data(), fill, std::min(fillSize, length));
    for (std::size_t done = fillSize; done < length; done *= 2)
        std::memcpy(exe.data() + done, exe.data(), std::min(done, length - done));
    bool planted = true;
    for (int k = 0; k < 3; ++k) {
        const Pattern& p = t.patterns[k];
        if (p.at > length || p.required.size() > length - p.at) {
            planted = false;
            continue;
        }
        if (flags >> k & 1) {
            // Left as the filler made it: accepted only when the filler happens to match.
            if (std::memcmp(exe.data() + p.at, p.required.data(), p.required.size()) != 0) planted = false;
            continue;
        }
        std::memcpy(exe.data() + p.at, p.required.data(), p.required.size());
    }
    const bool acceptable = planted && !outside && t.field % 2 == 0 && t.field + 4 <= length;
    std::string copy;
    try {
        copy = makeLaunchCopy(exe);
    } catch (const Failure&) {
        check(!acceptable);
        return;
    }
    check(acceptable && copy.size() == exe.size());
    const Pattern& code = t.patterns[0];
    // Everything but the written code and the checksum field is the program's.
    check(std::memcmp(copy.data() + code.at, code.written.data(), code.written.size()) == 0);
    std::string rest = copy;
    rest.replace(code.at, code.written.size(), exe, code.at, code.written.size());
    rest.replace(t.field, 4, exe, t.field, 4);
    check(rest == exe);
    const auto* c = reinterpret_cast<const std::uint8_t*>(copy.data());
    const std::uint32_t stored = c[t.field] | c[t.field + 1] << 8 | c[t.field + 2] << 16 | std::uint32_t(c[t.field + 3]) << 24;
    check(stored == referenceChecksum(c, copy.size(), t.field));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checksums(data, size);
    launchCopy(data, size);
    return 0;
}
