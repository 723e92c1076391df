#include "launcher/content/content_updates.h"

#include "launcher/base/numbers.h"
#include "launcher/base/require.h"

namespace launcher::modules {

namespace {

constexpr std::uint32_t kLockHd = 1, kLockBalancing = 2;

// The newest launcher whose feed entries this launcher's package readers understand.
const Text kNewestUnderstood = u"0.7.2";

bool newer(TextView a, TextView b) {
    // A feed was parsed before it got here; a version it cannot compare is not newer.
    try {
        return versionNewer(a, b);
    } catch (const Failure&) {
        return false;
    }
}

}  // namespace

ModSelection selectedModsPlan(const Profile& p, const updates::Feed& feed, bool withBalancing) {
    ModSelection s;
    if (newer(feed.launcher, kNewestUnderstood)) return s;
    s.hd = p.hdMode && (p.lock & kLockHd) == 0 && feed.hdId != 0 && newer(feed.hd, p.hdVersion);
    s.balancing = withBalancing && p.balancingMask != 0 && (p.lock & kLockBalancing) == 0 && feed.balancingId != 0 &&
                  newer(feed.balancing, p.balancingVersion);
    return s;
}

bool hdSyncDue(const Profile& p, const updates::Feed* feed) {
    if (p.d61 || p.exeDigest == referenceDigest(kRefD61Exe)) return false;
    if (!p.hdMode || (p.lock & kLockHd) != 0 || !feed) return false;
    const Text& l = feed->launcher;
    if (l != u"0.7.2" && l != u"0.7" && l != u"0.6.6") return false;
    if (!newer(feed->hd, p.hdVersion)) return false;
    return feed->hdId != 0 || feed->hd == u"1.0.20";
}

}  // namespace launcher::modules
