/*
 * Folds names one code unit at a time through a sorted table, for building keys and for direct
 * comparison.
 */
#include "launcher/base/name_case.h"

#include <algorithm>
#include <cstdint>

namespace launcher {
namespace {

struct Mapping {
    std::uint16_t from, to;
};

// The rows must ascend by `from`, since the lookup is a binary search.
constexpr Mapping kUpper[] = {
#include "name_case_table.inc"
};

}  // namespace

char16_t upperCaseUnit(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    const Mapping* end = std::end(kUpper);
    const Mapping* m = std::lower_bound(std::begin(kUpper), end, c,
                                        [](const Mapping& row, char16_t unit) { return row.from < unit; });
    return m != end && m->from == c ? static_cast<char16_t>(m->to) : c;
}

Text foldedName(TextView name) {
    Text out(name);
    for (char16_t& c : out) c = upperCaseUnit(c);
    return out;
}

bool sameNameIgnoringCase(TextView a, TextView b) {
    // Folding never changes the length, so unequal sizes settle it, and std::equal cannot run past
    // b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return x == y || upperCaseUnit(x) == upperCaseUnit(y);
           });
}

}  // namespace launcher
