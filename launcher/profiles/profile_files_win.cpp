// The profile files on the real file system, for the shell's own steps.
#include "launcher/profiles/profile_files.h"

#include "launcher/base/files.h"
#include "launcher/base/require.h"
#include "launcher/profiles/file_seam.h"

#include <windows.h>

namespace launcher {

Text readProfileText(TextView path) { return readProfileText(realFileSeam(), path); }

Profile loadProfile(TextView folder) { return loadProfile(realFileSeam(), folder); }

bool fileExists(TextView path) {
    DWORD a = GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The text is built before the write starts, so a record that fails validation throws and leaves
// the existing file as it was.
void saveProfile(const Profile& p) { writeFileAtomic(p.folder + u"\\profil.txt", formatProfile(p)); }

void saveProfileLock(const Profile& p) {
    // lockFileText formats any number, but parseProfile takes only 0 to 7: a stored 8 would keep
    // the profile from loading.
    require(p.lock <= 7, u"Ungültige Versionssperre.");
    writeFileAtomic(p.folder + u"\\Fixiert.txt", lockFileText(p.lock));
}

}  // namespace launcher
