#include "launcher/install/game_copy.h"

#include <initializer_list>

namespace launcher {
namespace {

bool equalsAny(TextView lowered, std::initializer_list<TextView> names) {
    for (TextView n : names)
        if (lowered == n) return true;
    return false;
}

// Extension of the last component, lower-cased, with its dot ("" when there is none).
Text lowerExtension(TextView rel) {
    std::size_t leaf = rel.find_last_of(u"\\/");
    TextView name = leaf == TextView::npos ? rel : rel.substr(leaf + 1);
    std::size_t dot = name.rfind(u'.');
    return dot == TextView::npos ? Text() : lowerName(name.substr(dot));
}

// Room the HD files of a wrapper profile take after the copy; checked up front so that a
// nearly full disk fails before hours of work instead of halfway through the HD install.
constexpr std::uint64_t kHdReserve = 620000000;

}  // namespace

Text lowerName(TextView text) {
    Text out(text);
    for (char16_t& c : out) {
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 32);
    }
    return out;
}

bool copyExcludes(int mode, bool wrapper, TextView rel) {
    const Text low = lowerName(rel);
    const Text ext = lowerExtension(rel);
    switch (mode) {
    case kCopyOriginal:
        if (equalsAny(low, {u"saves", u"rasenko3.exe", u"d3d_dll.dll", u"rasenko3.original-v1.40.exe",
                            u"r3-balancing-backups", u"r3real.dll", u"hdassets", u"r3hd.ini", u"r3hd.dll",
                            u"r3hd.log"}))
            return true;
        if (low.starts_with(u"r3hd-") || low.starts_with(u"unins") || ext == u".lnk") return true;
        return wrapper && equalsAny(low, {u"ddraw.dll", u"ddrawcompat-rasenko3.ini", u"ddrawcompat.ini",
                                          u"ddraw.ini", u"ddrawcompatoverlay.ini",
                                          u"ddrawcompatoverlay-rasenko3.ini"});
    case kCopyProfileGame:
        return low == u"saves";
    case kCopyLeagueTest:
        return low == u"saves" || low == u"data.g4" || ext == u".rk3" || ext == u".log" || ext == u".lock";
    default:
        return false;
    }
}

bool isCoatOfArmsImage(TextView rel) {
    Text low = lowerName(rel);
    for (char16_t& c : low)
        if (c == u'\\') c = u'/';
    std::size_t leaf = low.rfind(u'/');
    if (leaf == Text::npos) return false;
    TextView parent = TextView(low).substr(0, leaf);
    return (parent == u"data.r3/wappen" || parent == u"data.g1/wappen") && lowerExtension(rel) == u".bmp";
}

int copyProgress(int mode, std::uint64_t copied, std::uint64_t total) {
    if (mode == kCopyEverything) return -1;
    const std::uint64_t k = mode == kCopyProfileGame ? 74 : 44;
    return static_cast<int>(6 + copied * k / (total == 0 ? 1 : total));
}

std::uint64_t copySpaceNeeded(int mode, bool wrapper, std::uint64_t total) {
    return total + (mode == kCopyOriginal && wrapper ? kHdReserve : 0);
}

}  // namespace launcher
