#include "launcher/install/game_copy.h"

#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"

#include <map>
#include <vector>

namespace launcher {
namespace {

// The Win32 attribute of devices and other objects that are neither file nor folder.
constexpr std::uint32_t kAttrDevice = 0x40;
// Read-only, hidden and system: what a copy must not keep.
constexpr std::uint32_t kAttrsToClear = 0x1 | 0x2 | 0x4;

struct CopyItem {
    Text source;
    Text rel;
    Text destination;
    std::uint64_t size = 0;
    std::uint32_t attributes = 0;
};

struct Walk {
    FileSeam& files;
    Text target;
    Text variants;   // "Wappen-Varianten" beside the target
    bool wrapper;
    int mode;
    std::vector<CopyItem> list;
    std::map<Text, std::size_t> arms;   // lower-cased relative path -> item in the game folder
    std::uint64_t total = 0;
};

void checkDestinationLength(TextView destination, TextView rel) {
    require(destination.size() <= kMaxSafePathLength, u"Profilpfad zu lang: " + Text(rel));
}

void walk(Walk& w, TextView folder, TextView relFolder) {
    auto entries = w.files.list(folder);
    require(entries.has_value(), u"Unlesbarer Pfad oder Verknüpfung: " + (relFolder.empty() ? Text(folder) : Text(relFolder)));
    for (const FolderEntry& e : *entries) {
        const Text rel = relFolder.empty() ? e.name : joinPath(relFolder, e.name);
        if (copyExcludes(w.mode, w.wrapper, rel)) continue;
        // A link inside the source could pull files from anywhere into the profile, or
        // make a later removal of the profile reach outside it.
        require(!e.isReparsePoint(), u"Unlesbarer Pfad oder Verknüpfung: " + rel);
        const Text source = joinPath(folder, e.name);
        const Text destination = joinPath(w.target, rel);
        checkDestinationLength(destination, rel);
        if (e.isFolder()) {
            require(w.files.createFolder(destination) || w.files.attributes(destination).isFolder(),
                    u"Kopieren fehlgeschlagen: " + source);
            walk(w, source, rel);
            continue;
        }
        require((e.attributes & kAttrDevice) == 0, u"Unbekannter Dateityp.");
        // A file link lists as a plain file under Wine; only opening it tells. The seam's
        // copy does that on the handle it copies from, once per file (see below).
        w.total += e.size;
        CopyItem item{source, rel, destination, e.size, e.attributes};
        if ((w.mode == kCopyOriginal || w.mode == kCopyLeagueTest) && isCoatOfArmsImage(rel)) {
            const Text key = foldedName(rel);
            auto found = w.arms.find(key);
            if (found != w.arms.end()) {
                // Twins that differ only in letter case cannot share a Windows folder. The
                // lower-case ".bmp" is the one the game's own file lists name, so it wins
                // the game folder; the other keeps its own name under "Wappen-Varianten".
                const bool laterWins = rel.size() >= 4 && TextView(rel).substr(rel.size() - 4) == u".bmp";
                CopyItem& loser = laterWins ? w.list[found->second] : item;
                loser.destination = joinPath(w.variants, loser.rel);
                checkDestinationLength(loser.destination, loser.rel);
                if (laterWins) found->second = w.list.size();
            } else {
                w.arms.emplace(key, w.list.size());
            }
        }
        w.list.push_back(std::move(item));
    }
}

}  // namespace

void copyGameTree(FileSeam& files, TextView target, TextView source, bool wrapper, int mode,
                  std::atomic<int>* progress) {
    checkSafePath(files, source);
    checkSafePath(files, target);
    Walk w{files, Text(target), joinPath(parentOf(target), u"Wappen-Varianten"), wrapper, mode, {}, {}, 0};
    walk(w, source, u"");

    // Before the first file: a copy that runs out of room halfway leaves a broken
    // profile behind and the user waiting for nothing.
    const std::optional<std::uint64_t> available = files.freeSpace(target);
    require(available && copySpaceNeeded(mode, wrapper, w.total) < *available,
            u"Zu wenig freier Speicher für eine separate Spielkopie.");

    // Coat-of-arms twins go beside the game folder, whose folders the walk did not make.
    for (const CopyItem& item : w.list)
        if (!item.destination.starts_with(w.target))
            require(createFolders(files, parentOf(item.destination)), u"Kopieren fehlgeschlagen: " + item.source);

    // The installation may be read-only (CD, Program Files); the profile's copy is the
    // user's own and must stay writable for patches and save games. A copy of a plain file
    // already is (it only carries the archive bit): one call less per file is a fifth of
    // the copy time under Wine.
    std::vector<FileCopy> batch;
    batch.reserve(w.list.size());
    for (const CopyItem& item : w.list)
        batch.push_back({item.source, item.destination, (item.attributes & kAttrsToClear) != 0});
    std::uint64_t copied = 0;
    const std::optional<std::size_t> failed = files.copyFiles(batch, [&](std::size_t i) {
        copied += w.list[i].size;
        const int p = copyProgress(mode, copied, w.total);
        if (progress && p >= 0) progress->exchange(p);
    });
    if (failed) {
        const CopyItem& item = w.list[*failed];
        // The copy refuses a source that is a link; say so rather than "copy failed".
        require(files.linkState(item.source) != LinkState::link, u"Unlesbarer Pfad oder Verknüpfung: " + item.rel);
        fail(u"Kopieren fehlgeschlagen: " + item.source);
    }
}

}  // namespace launcher
