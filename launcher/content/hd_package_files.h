#pragma once
// The file and network side of the HD packages and of the content updates (Win32 shell):
// the HD kinds of `applyModPackage` on a staged game folder through the file seam, the
// job bodies of "HD-Grafiken abgleichen" and of the Balancing option change, and the
// selection a profile build applies from the feed (`modules::selectedMods`).
#include "launcher/content/hd_package.h"
#include "launcher/content/mod_package_files.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"
#include "launcher/updates/feed.h"

#include <functional>

namespace launcher::modules {

// The staged game folder `game` as the HD application sees it: digests and replacing
// writes through the space's file seam, the launcher's resources, the part fetcher.
HdFolder seamHdFolder(const ProfileSpace& space, TextView game, const PartFetcher& parts);

// `applyModPackage` with balancing = false: the built-in step to 1.0.20 (an empty
// package with the requested version "1.0.20"), an "hd" or an "hd-index" package.
void applyHdPackage(const ProfileSpace& space, TextView game, Profile& record, const Bytes& package,
                    TextView requested, const PartFetcher& parts);

// The real part fetcher (`modules::githubPart`).
PartFetcher githubParts();

// The job "HD-Grafiken abgleichen": the package of archive `hdId` (none for 0: the built-in
// step) applied in a staged change with the requested `version`. Returns the changed record.
Profile updateHD(const ProfileSpace& space, const Profile& p, TextView version, long long hdId,
                 const std::function<Bytes(bool balancing, long long id)>& fetch = download,
                 const PartFetcher& parts = githubParts());

// The job "Mod aktualisieren": a chosen package (from a file or the feed) of the domain
// applied in a staged change; `requested` is the feed's version, empty for a file.
// Returns the changed record.
Profile updateModule(const ProfileSpace& space, const Profile& p, bool balancing, const Bytes& package,
                     TextView requested, const PartFetcher& parts = githubParts());

// The Balancing option change: the record gets `mask`, and the installed Balancing version
// is rebuilt from the original (0.5 from the built-in table, later ones from the profile's
// stored "Balancing.r3mod") in a staged change. Returns the changed record.
Profile changeBalancingOptions(const ProfileSpace& space, const Profile& p, std::uint32_t mask);

// The step a profile build runs on the staged profile after copying: HD and Balancing
// brought up to the feed's versions.
using ModsStep = std::function<void(const updates::Feed& feed, Profile& work, TextView game)>;
ModsStep selectedMods(const ProfileSpace& space, bool withBalancing,
                      const std::function<Bytes(bool balancing, long long id)>& fetch = download,
                      const PartFetcher& parts = githubParts());

// The first switch-on of a profile that never had HD: the HD base, then HD brought up to
// the feed's version (Balancing left as it is), then the font test when that left the
// profile at 1.0.28 with the 1.0.28 shim.
std::function<void(Profile& record, TextView game)> firstHdInstall(const ProfileSpace& space,
                                                                   const updates::Feed* feed);

// The program whose resources the HD steps read: this program (empty) or another one.
void useHdResourcesOf(TextView program);
// A resource of that program (the font test's shim), nullopt when it has none.
std::optional<Bytes> hdResource(int id);

}  // namespace launcher::modules
