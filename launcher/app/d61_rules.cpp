#include "launcher/app/d61_rules.h"

#include "launcher/base/name_case.h"

namespace launcher {

bool isD61Profile(const Profile& p) {
    // A build without the digest knows no such program: an empty digest matches nothing.
    const Text r1 = referenceDigest(kRefD61Exe);
    return p.d61 || (!r1.empty() && p.exeDigest == r1);
}

Text d61CopyQuestion(TextView sourceName) {
    return u"Neue D6.1-Kopie von „" + Text(sourceName) + u"“ ohne Spielstände erstellen?";
}

Text d61TestProfileName(const std::vector<Profile>& listed) {
    const Text base = u"Bundesliga D6.1 (Test)";
    auto taken = [&](TextView name) {
        for (const Profile& p : listed)
            if (sameNameIgnoringCase(p.name, name)) return true;
        return false;
    };
    if (!taken(base)) return base;
    // At most one candidate per listed profile can be taken, so this ends by n = size + 2.
    for (unsigned n = 2;; ++n) {
        Text candidate = base + u" " + decimal(n);
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace launcher
