#include "launcher/install/d61_build.h"

#include "launcher/base/require.h"

namespace launcher {

D61Build launcherD61Build(TextView, TextView, TextView) { fail(d61::kNotAvailable); }

Bytes fetchD61ModuleData() { fail(d61::kNotAvailable); }

Profile buildD61TestProfile(const ProfileSpace&, const Profile&, TextView, TextView, TextView) {
    fail(d61::kNotAvailable);
}

ProfileCallback d61ContentCallback(const ProfileSpace&, TextView, TextView, Bytes) { fail(d61::kNotAvailable); }

}  // namespace launcher
