#include "launcher/profiles/profile_files.h"

#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_seam.h"

namespace launcher {

namespace {
const char16_t kLinkOrUnreadable[] = u"Verknüpfung oder unlesbare Profildatei.";
}

Text readProfileText(FileSeam& files, TextView path) {
    checkSafePath(files, path);
    const FileBytes file = readWholeFile(files, path, kMaxProfileTextBytes);
    switch (file.status) {
        case ReadStatus::ok: break;
        case ReadStatus::tooLarge: fail(u"Beschädigte Profildatei.");
        case ReadStatus::link: fail(kLinkOrUnreadable);
        case ReadStatus::missing:
        case ReadStatus::failed: fail(u"Profildatei unlesbar.");
    }
    return profileTextFromBytes(file.bytes);
}

Profile loadProfile(FileSeam& files, TextView folder) {
    const Text text = readProfileText(files, joinPath(folder, u"profil.txt"));
    std::optional<Text> lock;
    const Text lockPath = joinPath(folder, u"Fixiert.txt");
    const FileAttributes a = files.attributes(lockPath);
    require(a.ok || a.missing(), u"Profildatei unlesbar.");
    if (a.ok) lock = readProfileText(files, lockPath);
    return parseProfile(text, lock, folder);
}

}  // namespace launcher
