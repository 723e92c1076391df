#include "launcher/profiles/profile_files.h"

#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_seam.h"

namespace launcher {

namespace {

const char16_t kLinkOrUnreadable[] = u"Verknüpfung oder unlesbare Profildatei.";

Text readCheckedProfileText(FileSeam& files, TextView path) {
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

}  // namespace

Text readProfileText(FileSeam& files, TextView path) {
    checkSafePath(files, path);
    return readCheckedProfileText(files, path);
}

Profile loadProfile(FileSeam& files, TextView folder) {
    const Text text = readProfileText(files, joinPath(folder, u"profil.txt"));
    std::optional<Text> lock;
    const Text lockPath = joinPath(folder, u"Fixiert.txt");
    const FileAttributes a = files.attributes(lockPath);
    require(a.ok || a.missing(), u"Profildatei unlesbar.");
    // Without the file `lock` stays empty, and parseProfile leaves the record's lock at 0.
    if (a.ok) lock = readProfileText(files, lockPath);
    return parseProfile(text, lock, folder);
}

// At start-up every profile of the list is loaded: the listed folder's prefixes were
// probed once for the whole listing, the profile's folder is probed here, and its two
// files are refused as links by the read itself (a linked profile is skipped like any
// unreadable one).
Profile loadListedProfile(FileSeam& files, TextView listedFolder, TextView folder) {
    checkSafePathBelow(files, listedFolder, folder);
    const Text textPath = joinPath(folder, u"profil.txt");
    checkSafeFileToReadBelow(files, folder, textPath);
    const Text text = readCheckedProfileText(files, textPath);
    std::optional<Text> lock;
    const Text lockPath = joinPath(folder, u"Fixiert.txt");
    const FileAttributes a = files.attributes(lockPath);
    require(a.ok || a.missing(), u"Profildatei unlesbar.");
    if (a.ok) {
        checkSafeFileToReadBelow(files, folder, lockPath);
        lock = readCheckedProfileText(files, lockPath);
    }
    return parseProfile(text, lock, folder);
}

}  // namespace launcher
