/*
 * Builds a new profile's content from an existing one through the file seam: first the game tree,
 * then whole side folders, then single files. Each optional item is checked for links at both
 * ends, then looked up, and only a missing source is passed over. The first failure throws and
 * ends the run, so later steps never start.
 */
#include "launcher/install/profile_copy.h"

#include "launcher/base/require.h"
#include "launcher/install/game_copy.h"
#include "launcher/install/path_safety.h"

#include <utility>

namespace launcher {

void copyProfileContent(FileSeam& files, const Profile& record, const Profile& source, TextView game, bool copySaves,
                        std::atomic<int>* progress) {
    if (progress) progress->exchange(6);
    const Text sourceGame = joinPath(source.folder, u"Spiel");
    copyGameTree(files, game, sourceGame, false, kCopyProfileGame, progress);

    // The folder is made even when no saves are copied, because checkProfileFiles refuses a
    // profile without it.
    const Text saves = joinPath(game, u"saves");
    checkSafePath(files, saves);
    if (!files.attributes(saves).isFolder())
        require(files.createFolder(saves), u"Arbeitsordner konnte nicht erstellt werden.");
    // Save games sit inside the game folder, the rest beside it.
    std::vector<std::pair<Text, Text>> folders;
    if (copySaves) folders.emplace_back(joinPath(sourceGame, u"saves"), saves);
    for (const char16_t* name : {u"Wappen-Varianten", u"HD-Pause", u"Original-DDraw"})
        folders.emplace_back(joinPath(source.folder, name), joinPath(record.folder, name));
    for (const auto& [from, to] : folders) {
        // A path that does not exist passes this check, so an absent optional folder gets as far
        // as the lookup below and is skipped there.
        checkSafePath(files, from);
        checkSafePath(files, to);
        // Only a folder that is not there is skipped: one that cannot be looked at
        // would leave the copy without it and nobody would notice.
        const FileAttributes attributes = files.attributes(from);
        if (attributes.missing()) continue;
        require(attributes.isFolder(), u"Kopieren fehlgeschlagen: " + from);
        if (!files.attributes(to).isFolder())
            require(files.createFolder(to), u"Arbeitsordner konnte nicht erstellt werden.");
        // No counter is passed here, so copyGameTree reports progress for the game tree alone.
        copyGameTree(files, to, from, false, kCopyEverything, nullptr);
    }
    for (const char16_t* name : {u"Balancing.r3mod", u"Werkstatt.txt", u"Mod-Update.txt"}) {
        const Text from = joinPath(source.folder, name), to = joinPath(record.folder, name);
        checkSafePath(files, from);
        checkSafePath(files, to);
        const FileAttributes attributes = files.attributes(from);
        if (attributes.missing()) continue;
        require(attributes.isFile(), u"Mod-Informationen nicht kopierbar.");
        require(files.copyFile(from, to), u"Mod-Informationen nicht kopierbar.");
    }
}

}  // namespace launcher
