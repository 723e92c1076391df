/*
 * Pure checks and text building for `netGet`'s ranges and its single redirect, free of any network
 * call.
 */
#include "launcher/updates/net_rules.h"

namespace launcher::updates {

Text rangeText(std::uint64_t offset, std::uint32_t limit) {
    // The last byte is inclusive: offset 100, limit 50 gives "100-149".
    return decimal(offset) + u"-" + decimal(offset + limit - 1);
}

bool followsRedirect(bool longMode, bool fromWebHost, std::uint32_t status) {
    return longMode && fromWebHost && (status == 301 || status == 302 || status == 307 || status == 308);
}

std::optional<Text> assetPathOf(TextView location, TextView assetAuthority) {
    if (assetAuthority.empty()) return std::nullopt;
    Text prefix = Text(u"https://") + Text(assetAuthority) + u"/";
    if (location.substr(0, prefix.size()) != prefix) return std::nullopt;
    // Keeps the prefix's final slash as the start of the path.
    return Text(location.substr(prefix.size() - 1));
}

bool contentRangeMatches(TextView contentRange, TextView range) {
    // The total size after the slash is not compared.
    Text expected = Text(u"bytes ") + Text(range) + u"/";
    return contentRange.substr(0, expected.size()) == expected;
}

}  // namespace launcher::updates
