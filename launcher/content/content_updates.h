#pragma once
// Which signed packages a profile receives from the feed: the selection a profile build
// applies (`modules::selectedMods`) and whether the automatic HD update is due. Pure
// decisions over the record and the feed; the downloads and applications are the shell's.
#include "launcher/profiles/profile.h"
#include "launcher/updates/feed.h"

namespace launcher::modules {

// What the profile build brings up to the feed's versions.
struct ModSelection {
    bool hd = false;
    bool balancing = false;
};

// Nothing when the feed names a launcher newer than this one's packages understand;
// HD when it is on, not fixed, offered and newer; Balancing likewise (unless excluded).
ModSelection selectedModsPlan(const Profile& p, const updates::Feed& feed, bool withBalancing);

// Whether the automatic HD update ("HD-Grafiken abgleichen") applies to the profile.
bool hdSyncDue(const Profile& p, const updates::Feed* feed);

}  // namespace launcher::modules
