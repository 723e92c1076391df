#include "launcher/install/game_copy.h"

#include "launcher/base/name_case.h"

#include <initializer_list>

namespace launcher {
namespace {

// The names below are spelled as the game spells them; a folded path compares with their
// folded form, as Windows would compare the two.
bool equalsAny(TextView folded, std::initializer_list<TextView> names) {
    for (TextView n : names)
        if (folded == foldedName(n)) return true;
    return false;
}

bool startsWithName(TextView folded, TextView prefix) { return folded.starts_with(foldedName(prefix)); }

// Extension of the last component with its dot, folded ("" when there is none).
Text foldedExtension(TextView rel) {
    const Text name = leafOf(rel);
    std::size_t dot = name.rfind(u'.');
    return dot == Text::npos ? Text() : foldedName(TextView(name).substr(dot));
}

// Room the HD files of a wrapper profile take after the copy; checked up front so that a
// nearly full disk fails before hours of work instead of halfway through the HD install.
constexpr std::uint64_t kHdReserve = 620000000;

}  // namespace

bool copyExcludes(int mode, bool wrapper, TextView rel) {
    const Text low = foldedName(rel);
    const Text ext = foldedExtension(rel);
    switch (mode) {
    case kCopyOriginal:
        if (equalsAny(low, {u"saves", u"rasenko3.exe", u"d3d_dll.dll", u"rasenko3.original-v1.40.exe",
                            u"r3-balancing-backups", u"r3real.dll", u"hdassets", u"r3hd.ini", u"r3hd.dll",
                            u"r3hd.log"}))
            return true;
        if (startsWithName(low, u"r3hd-") || startsWithName(low, u"unins") || equalsAny(ext, {u".lnk"})) return true;
        return wrapper && equalsAny(low, {u"ddraw.dll", u"ddrawcompat-rasenko3.ini", u"ddrawcompat.ini",
                                          u"ddraw.ini", u"ddrawcompatoverlay.ini",
                                          u"ddrawcompatoverlay-rasenko3.ini"});
    case kCopyProfileGame:
        return equalsAny(low, {u"saves"});
    case kCopyLeagueTest:
        return equalsAny(low, {u"saves", u"data.g4"}) || equalsAny(ext, {u".rk3", u".log", u".lock"});
    default:
        return false;
    }
}

bool isCoatOfArmsImage(TextView rel) {
    Text folded = foldedName(rel);
    for (char16_t& c : folded)
        if (c == u'\\') c = u'/';
    std::size_t leaf = folded.rfind(u'/');
    if (leaf == Text::npos) return false;
    TextView parent = TextView(folded).substr(0, leaf);
    return equalsAny(parent, {u"Data.r3/Wappen", u"Data.g1/Wappen"}) && equalsAny(foldedExtension(rel), {u".bmp"});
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
