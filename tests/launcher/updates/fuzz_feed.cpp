// Fuzz target of the feed parser with the signature check stubbed to "valid", so that
// every line rule is reached; and of the release-tag reader over the same input.
#include "launcher/base/require.h"
#include "launcher/updates/feed.h"

#include <cstdlib>

using namespace launcher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        updates::Feed f = updates::parseFeed(text, [](const std::string&, const std::vector<std::uint8_t>& sig) {
            if (sig.size() != updates::kSignatureBytes) std::abort();
            return true;
        });
        if (f.serial == 0 || f.serial > 2147483647u || f.text != text || text.size() > updates::kMaxFeedBytes) std::abort();
        if ((f.packageSize == 0) != f.packageSha256.empty()) std::abort();
    } catch (const Failure&) {
    }
    try {
        Text tag = updates::releaseTagVersion(text);
        if (tag.empty() || tag.size() > 23) std::abort();
    } catch (const Failure&) {
    }
    return 0;
}
