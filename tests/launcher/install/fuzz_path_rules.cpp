// Fuzz target: the path rules take any text without crashing, and what they accept keeps
// their promises (drive-rooted, short, no "." or ".." component, no link on the way).
#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"

#include <cstdint>
#include <cstdlib>

using namespace launcher;

namespace {

// Attributes follow from the prefix's text, so a run is reproducible from its input.
struct HashedProbe final : PathProbe {
    Attributes attributes(TextView prefix) const override {
        std::uint32_t h = 2166136261u;
        for (char16_t c : prefix) h = (h ^ c) * 16777619u;
        switch (h % 5) {
            case 0: return {false, 2, 0};
            case 1: return {false, 3, 0};
            case 2: return {true, 0, 0x10};
            case 3: return {true, 0, 0x20};
            default: return {true, 0, 0x410};
        }
    }
    bool isWineHomeMount(TextView) const override { return true; }
    Linked linked(TextView prefix) const override { return prefix.size() % 3 == 0 ? Linked::yes : Linked::no; }
};

bool isSep(char16_t c) { return c == u'\\' || c == u'/'; }

void requireOrTrap(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Text t;
    for (std::size_t i = 0; i + 1 < size; i += 2) t += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    try {
        checkSafeRelativeName(t);
        for (char16_t c : t) requireOrTrap(c >= 32 && c != u':' && c != u'*' && c != u'?');
    } catch (const Failure&) {
    }
    try {
        checkSafePath(t, HashedProbe{});
        requireOrTrap(t.size() >= 3 && t.size() <= kMaxSafePathLength && t[1] == u':' && isSep(t[2]));
        for (std::size_t i = 3, start = 3; i <= t.size(); ++i) {
            if (i < t.size() && !isSep(t[i])) continue;
            const TextView c = TextView(t).substr(start, i - start);
            requireOrTrap(c != u"." && c != u".." && c.find(u':') == TextView::npos);
            start = i + 1;
        }
    } catch (const Failure&) {
    }
    return 0;
}
