// Fuzz target of the redirect and Content-Range rules: the input's bytes as UTF-16 texts
// (a Location and the asset host; a Content-Range) and as numbers (status, range).
// A redirect target is only ever a path on the asset host, and only a Content-Range of
// exactly the range asked for matches.
#include "launcher/updates/net_rules.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace launcher;
using namespace launcher::updates;

namespace {

void check(bool c) {
    if (!c) std::abort();
}

// Splits the rest of the input at U+0001 into at most three texts.
std::vector<Text> texts(const std::uint8_t* p, std::size_t n) {
    std::vector<Text> out(1);
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const char16_t c = static_cast<char16_t>(p[i] | p[i + 1] << 8);
        if (c == 1 && out.size() < 3) out.emplace_back();
        else out.back().push_back(c);
    }
    out.resize(3);
    return out;
}

bool isDigits(TextView t) {
    if (t.empty()) return false;
    for (char16_t c : t)
        if (c < u'0' || c > u'9') return false;
    return true;
}

std::uint64_t number(TextView t) {
    std::uint64_t v = 0;
    for (char16_t c : t) v = v * 10 + (c - u'0');
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return 0;
    std::uint64_t offset = 0;
    std::uint32_t limit = 0, status = 0;
    std::memcpy(&offset, data, 8);
    std::memcpy(&limit, data + 8, 4);
    std::memcpy(&status, data + 12, 4);
    const std::vector<Text> t = texts(data + 16, size - 16);
    const Text& location = t[0];
    const Text& authority = t[1];
    const Text& contentRange = t[2];

    if (followsRedirect(status & 1, status & 2, status >> 2)) {
        const std::uint32_t code = status >> 2;
        check((status & 1) && (status & 2) && (code == 301 || code == 302 || code == 307 || code == 308));
    }

    if (const auto path = assetPathOf(location, authority)) {
        check(!path->empty() && (*path)[0] == u'/');
        check(!authority.empty() && location == u"https://" + authority + *path);
    }

    // Offsets are file offsets: far below 2^63.
    offset &= 0x7FFFFFFFFFFFFFFFull;
    if (limit > 0) {
        const Text range = rangeText(offset, limit);
        const std::size_t dash = range.find(u'-');
        check(dash != Text::npos && isDigits(range.substr(0, dash)) && isDigits(range.substr(dash + 1)));
        check(number(range.substr(0, dash)) == offset && number(range.substr(dash + 1)) - offset + 1 == limit);
        if (contentRangeMatches(contentRange, range)) {
            const Text lead = u"bytes " + range + u"/";
            check(contentRange.compare(0, lead.size(), lead) == 0);
        }
        check(contentRangeMatches(u"bytes " + range + u"/" + contentRange, range));
    }
    return 0;
}
