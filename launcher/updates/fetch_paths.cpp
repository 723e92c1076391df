// Paths of the named fetch operations (platform-free, so the host tests see them).
#include "launcher/base/require.h"
#include "launcher/updates/fetch.h"

namespace launcher {

// Set to 1 and back to 0 by DownloadFlag. These are flags, not counters: with two overlapping
// holders, the first to finish would already reset the flag.
std::atomic<int> modPackageDownloadInProgress{0};
std::atomic<int> hdFileDownloadInProgress{0};

namespace updates {
const char16_t kFeedPath[] = u"/kurvenwart/Rasenko3-HD-Assets/main/launcher/versions3.txt";
const char16_t kReleaseQueryPath[] = u"/repos/fxp-rasenko3/R3-Rework/releases/latest";
const char16_t kBasePackPath[] = u"/kurvenwart/Rasenko3-HD-Assets/releases/download/basis-1/HD-Basis-1.pack";

Text setupArchivePath(TextView version) {
    return u"/kurvenwart/Rasenko3-HD-Assets/main/launcher/Rasenko3-Fan-Edition-Launcher-" + Text(version) + u".zip";
}
}  // namespace updates

namespace modules {
Text modArchivePath(long long id) {
    require(id > 0, u"Ungültige Versionsangaben");
    // The check above makes the cast to unsigned lossless; id 42 ends in "mods-1/42.zip".
    return u"/kurvenwart/Rasenko3-HD-Assets/releases/download/mods-1/" + decimal(static_cast<unsigned long long>(id)) +
           u".zip";
}
}  // namespace modules

namespace fxp {
// The v stands only in the folder, so the version must come without it, as releaseTagVersion
// returns it: "1.2" gives "/v1.2/Rasenko3-Patch-1.2.zip".
Text packagePath(TextView version) {
    return u"/fxp-rasenko3/R3-Rework/releases/download/v" + Text(version) + u"/Rasenko3-Patch-" + Text(version) + u".zip";
}
}  // namespace fxp

namespace bundesliga {
const char16_t kModulePath[] = u"/kurvenwart/Rasenko3-HD-Assets/main/mods-1/6100001.zip";
}

}  // namespace launcher
