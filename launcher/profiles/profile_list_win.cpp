// The profile list on the real file system, for the window's steps.
#include "launcher/profiles/profile_list.h"

#include "launcher/profiles/file_seam.h"

namespace launcher {

ProfileList readProfileList(TextView dataFolder, TextView wanted) {
    return readProfileList(realFileSeam(), dataFolder, wanted);
}

void writeActiveProfile(TextView dataFolder, const ProfileList& list) {
    writeActiveProfile(realFileSeam(), dataFolder, list);
}

}  // namespace launcher
