// Fuzz target: "profil.txt" reading must take any bytes without crashing, and whatever it
// accepts must survive a save and a reload unchanged.
//
// The input is used twice: as the raw file bytes (UTF-16LE), and as UTF-8 text handed to
// the parser directly, so that text seeds reach deep into the line and token rules. A byte
// 0x01 splits off the "Fixiert.txt" text.
#include "launcher/base/require.h"
#include "launcher/profiles/profile.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

void parseAndRoundTrip(const launcher::Text& text, const std::optional<launcher::Text>& lock) {
    using namespace launcher;
    Profile p;
    try {
        p = parseProfile(text, lock, u"C:\\Daten\\Profile\\RF-1");
    } catch (const Failure&) {
        return;
    }
    // A loaded profile is always saveable, and saving it loses nothing.
    Text saved = formatProfile(p);
    Profile back = parseProfile(saved, lock, u"C:\\Daten\\Profile\\RF-1");
    if (!(back == p) || formatProfile(back) != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace launcher;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<Text> lock;
    std::size_t cut = bytes.rfind('\x01');
    if (cut != std::string_view::npos) {
        lock = fromUtf8(bytes.substr(cut + 1));
        bytes = bytes.substr(0, cut);
    }
    try {
        parseAndRoundTrip(profileTextFromBytes(bytes), lock);
    } catch (const Failure&) {
    }
    parseAndRoundTrip(fromUtf8(bytes), lock);
    return 0;
}
