// The profile protocol on the real file system: the launcher's own space and its
// start-up step.
#include "launcher/app/startup_steps.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/transactions.h"

namespace launcher {

ProfileSpace launcherSpace(TextView dataFolder, std::atomic<int>* progress) {
    return ProfileSpace{realFileSeam(), Text(dataFolder), progress,
                        [](FileSeam& files, const Profile& p) { checkProfileFiles(files, p); }};
}

void recoverInterruptedChanges(TextView dataFolder) { recoverInterruptedChanges(launcherSpace(dataFolder, nullptr)); }

}  // namespace launcher
