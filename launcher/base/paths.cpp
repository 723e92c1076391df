/*
 * Splits, joins and trims paths purely as text, without asking the file system. The last group
 * builds and recognises temporary names, and the two functions must agree on the ".part-" form.
 */
#include "launcher/base/paths.h"

namespace launcher {
namespace {

std::size_t lastSeparator(TextView path) { return path.find_last_of(u"\\/"); }

}  // namespace

bool isPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

Text joinPath(TextView folder, TextView name) {
    Text out(folder);
    if (!out.empty() && !isPathSeparator(out.back())) out += u'\\';
    out += name;
    return out;
}

Text parentOf(TextView path) {
    std::size_t cut = lastSeparator(path);
    return cut == TextView::npos ? Text() : Text(path.substr(0, cut));
}

Text leafOf(TextView path) {
    std::size_t cut = lastSeparator(path);
    return Text(cut == TextView::npos ? path : path.substr(cut + 1));
}

// The limit of 3 is the length of "C:\", whose separator must survive.
Text withoutTrailingSeparators(TextView path) {
    Text t(path);
    while (t.size() > 3 && isPathSeparator(t.back())) t.pop_back();
    return t;
}

std::optional<Text> enclosingFolder(TextView path) {
    const Text own = withoutTrailingSeparators(path);
    if (own.size() <= 3) return std::nullopt;
    // Walks back to just behind the last separator, but never into the root. For "C:\a\b" i stops
    // at 5, and "C:\a\" is trimmed to "C:\a"; for "C:\a" it stops at 3 and leaves "C:\".
    std::size_t i = own.size();
    while (i > 3 && !isPathSeparator(own[i - 1])) --i;
    return withoutTrailingSeparators(TextView(own).substr(0, i));
}

Text temporaryName(TextView finalName, std::uint32_t processId, std::uint64_t tick) {
    return Text(finalName) + u".part-" + decimal(processId) + u"-" + decimal(tick);
}

std::optional<TextView> finalNameOfTemporary(TextView name) {
    auto digits = [](TextView t) {
        if (t.empty()) return false;
        for (char16_t c : t)
            if (c < u'0' || c > u'9') return false;
        return true;
    };
    // The last marker counts, so a final name may contain ".part-" itself; a marker at position 0
    // would leave no final name. "a.dll.part-12-345" yields "a.dll".
    const std::size_t part = name.rfind(u".part-");
    if (part == TextView::npos || part == 0) return std::nullopt;
    const TextView numbers = name.substr(part + 6);
    const std::size_t dash = numbers.find(u'-');
    if (dash == TextView::npos || !digits(numbers.substr(0, dash)) || !digits(numbers.substr(dash + 1)))
        return std::nullopt;
    // The result is a view into the caller's text and is valid only as long as that text is.
    return name.substr(0, part);
}

}  // namespace launcher
