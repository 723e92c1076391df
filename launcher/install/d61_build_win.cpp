/*
 * Supplies the launcher's real script source, module download and shim resource to the
 * platform-free D6.1 build, through overloads that take plain paths.
 */
#include "launcher/install/d61_build.h"

#include "launcher/content/fxp_package.h"
#include "launcher/content/hd_package_files.h"
#include "launcher/updates/fetch.h"

namespace launcher {

D61Build launcherD61Build(TextView dataFolder, TextView rawArchive, TextView bannerSource) {
    D61Build b;
    b.rawArchive = Text(rawArchive);
    b.bannerSource = Text(bannerSource);
    // The folder is copied into the closure because the script is asked for later, when the
    // caller's view may be gone.
    b.fxpScript = [folder = Text(dataFolder)](bool older) { return fxp::package(folder, older); };
    return b;
}

Bytes fetchD61ModuleData() {
    const std::vector<std::uint8_t> archive = bundesliga::fetchModule();
    return openModulePackage(Bytes(archive.begin(), archive.end()));
}

Profile buildD61TestProfile(const ProfileSpace& space, const Profile& source, TextView name, TextView rawArchive,
                            TextView bannerSource) {
    // The fetch is passed as a function, not called, so nothing is downloaded until the source
    // profile and chosen files have been checked.
    return buildD61TestProfile(space, source, name, launcherD61Build(space.dataFolder, rawArchive, bannerSource),
                               fetchD61ModuleData);
}

ProfileCallback d61ContentCallback(const ProfileSpace& space, TextView rawArchive, TextView bannerSource,
                                   Bytes data) {
    return d61ContentCallback(space, launcherD61Build(space.dataFolder, rawArchive, bannerSource), std::move(data),
                              modules::hdResource);
}

}  // namespace launcher
