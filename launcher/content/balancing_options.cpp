/*
 * Keeps a mask of options consistent with the dependencies between them. The table is read from
 * build data once; a row's index is its option's bit number, and each row holds the bits that
 * option needs. Toggling repairs a mask, while the closed check only tests one.
 */
#include "launcher/content/balancing_options.h"

#include "builddata/build_data.h"

#include <charconv>

namespace launcher {
namespace {

std::vector<BalancingOption> load() {
    std::vector<BalancingOption> out;
    const build_data::Table* t = build_data::table("balancing_options");
    if (!t) return out;
    for (const build_data::Row& r : t->rows) {
        BalancingOption o;
        o.key = std::string(r.key());
        const std::string_view hex = r.field(1);
        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), o.needs, 16);
        // One malformed row empties the table, because skipping it would shift the bit numbers of
        // the rows after it.
        if (o.key.empty() || hex.empty() || ec != std::errc() || end != hex.data() + hex.size()) return {};
        o.shownAs = fromUtf8(r.field(2));
        out.push_back(std::move(o));
    }
    if (out.size() > kMaxBalancingOptions) return {};
    return out;
}

std::uint32_t needsOf(std::uint32_t option, std::uint32_t usable) {
    const auto& all = balancingOptions();
    return option < all.size() ? all[option].needs & usable : 0;
}

// Shifting a 32-bit value by 32 is undefined, hence the separate case; a count of 22 gives
// 0x3FFFFF.
std::uint32_t usableBits(std::uint32_t count) {
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

}  // namespace

const std::vector<BalancingOption>& balancingOptions() {
    static const std::vector<BalancingOption> table = load();
    return table;
}

std::uint32_t toggleBalancingOption(std::uint32_t mask, std::uint32_t option, std::uint32_t count) {
    if (option >= count || option >= 32) return mask;
    const std::uint32_t usable = usableBits(count);
    const bool switchingOn = (mask >> option & 1) == 0;
    std::uint32_t b = (mask ^ (1u << option)) & usable;
    // Repeats until a pass changes nothing, since needs can chain. Say 2 needs 1 and 1 needs 0:
    // switching 2 on from mask 0 gives 4, 6, then 7; switching 0 off from 7 gives 6, 4, then 0.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!(b >> i & 1)) continue;
            const std::uint32_t needs = needsOf(i, usable);
            const std::uint32_t next = switchingOn ? b | needs : ((b & needs) == needs ? b : b & ~(1u << i));
            if (next != b) {
                b = next;
                changed = true;
            }
        }
    }
    return b;
}

bool balancingMaskClosed(std::uint32_t mask, std::uint32_t count) {
    const std::uint32_t usable = usableBits(count);
    for (std::uint32_t i = 0; i < count && i < 32; ++i) {
        const std::uint32_t needs = needsOf(i, usable);
        if ((mask >> i & 1) && (mask & needs) != needs) return false;
    }
    return true;
}

}  // namespace launcher
