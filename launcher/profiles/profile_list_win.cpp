#include "launcher/profiles/profile_list.h"

#include "launcher/app/files.h"
#include "launcher/app/require.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/profile_files.h"

#include <windows.h>

namespace launcher {

ProfileList readProfileList(TextView dataFolder, TextView wanted) {
    const Text root = Text(dataFolder) + u"\\Profile";
    checkSafePath(root);
    ProfileList list;
    Text want(wanted);
    const Text active = Text(dataFolder) + u"\\Aktiv.txt";
    if (want.empty() && GetFileAttributesW(wide(active).c_str()) != INVALID_FILE_ATTRIBUTES)
        want = readProfileText(active);

    DWORD attrs = GetFileAttributesW(wide(root).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(wide(root + u"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                Text name = fromWide(fd.cFileName);
                if (!isProfileFolderName(name)) continue;
                try {
                    list.profiles.push_back(loadProfile(root + u"\\" + name));
                } catch (...) {
                    ++list.skipped;
                }
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
    }
    arrangeProfileList(list, want);
    return list;
}

void writeActiveProfile(TextView dataFolder, const ProfileList& list) {
    // Callers guard against an empty list; writing nothing would forget the selection.
    require(list.selected < list.profiles.size(), u"Profilinformationen konnten nicht gespeichert werden.");
    writeFileAtomic(Text(dataFolder) + u"\\Aktiv.txt", profileFolderName(list.profiles[list.selected]));
}

}  // namespace launcher
