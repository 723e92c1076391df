#include "launcher/profiles/transactions.h"

#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/install/game_copy.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/profile_list.h"

namespace launcher {
namespace {

const char16_t* const kChangedMeanwhile =
    u"Das Profil wurde während der Änderung bearbeitet. Bitte erneut versuchen.";
const char16_t* const kBusyOrUnfinished = u"Profilordner belegt oder Profilwechsel noch nicht abgeschlossen.";

bool exists(FileSeam& files, TextView path) {
    // Anything but a clear "not there" counts as present: a step that would create or
    // overwrite the path must not go ahead on an attribute read that merely failed.
    return !files.attributes(path).missing();
}

void snapshotInto(FileSeam& files, TextView folder, TextView rel, Snapshot& out) {
    auto entries = files.list(folder);
    require(entries.has_value(), u"Verknüpfung oder unlesbare Profildatei.");
    for (const FolderEntry& e : *entries) {
        // A link would let the copy, the swap or the trash reach files outside the profile.
        require(!e.isReparsePoint(), u"Verknüpfung oder unlesbare Profildatei.");
        Text childRel = rel.empty() ? e.name : joinPath(rel, e.name);
        const Text child = joinPath(folder, e.name);
        if (e.isFolder()) {
            snapshotInto(files, child, childRel, out);
        } else {
            // A file link lists as a plain file under Wine; only opening it tells.
            require(files.linkState(child) == LinkState::none, u"Verknüpfung oder unlesbare Profildatei.");
            out.emplace(std::move(childRel), SnapshotEntry{e.size, e.lastWrite});
        }
    }
}

bool sameFolder(TextView a, TextView b) { return sameNameIgnoringCase(a, b); }

// "profil.txt" through the seam, so that its replacement is one of the steps the crash
// tests interrupt like every other.
void writeProfile(FileSeam& files, const Profile& p) {
    const Text path = joinPath(p.folder, u"profil.txt");
    checkSafePath(files, path);
    files.writeTextAtomic(path, formatProfile(p));
}

// Removes a staging folder when the step that filled it failed; its own failures are never
// shown, they would hide the reason the step failed.
template <typename Work>
auto staged(FileSeam& files, TextView folder, Work&& work) {
    try {
        return work();
    } catch (...) {
        removeTree(files, folder);
        throw;
    }
}

}  // namespace

Text backupFolderOf(const ProfileSpace& space, TextView live) {
    const Text name = leafOf(live);
    const bool direct = sameFolder(parentOf(live), space.profilesFolder());
    require(direct && isUsableProfileFolderName(name), u"Ungültiger Profilordner.");
    const Text backup = joinPath(space.backupsFolder(), name);
    checkSafePath(space.files, live);
    checkSafePath(space.files, backup);
    return backup;
}

Snapshot snapshotOf(FileSeam& files, TextView folder) {
    Snapshot out;
    snapshotInto(files, folder, u"", out);
    return out;
}

Profile changeProfileInPlace(const ProfileSpace& space, const Profile& profile,
                             const ProfileModification& modification) {
    FileSeam& files = space.files;
    space.checkFiles(files, profile);
    const Text live = profile.folder;
    backupFolderOf(space, live);
    const Snapshot before = snapshotOf(files, live);

    Profile work = profile;
    work.keptOwnImages = false;

    const Text staging = joinPath(parentOf(live), u".wechsel-" + stagingSuffix(files));
    checkSafePath(files, staging);
    require(files.createFolder(staging), u"Arbeitsordner konnte nicht erstellt werden.");

    return staged(files, staging, [&] {
        work.folder = staging;
        copyGameTree(files, staging, live, false, kCopyEverything, nullptr);
        space.setProgress(82);

        modification(work, staging);

        space.checkFiles(files, work);
        writeProfile(files, work);
        files.writeTextAtomic(joinPath(staging, u"Fixiert.txt"), lockFileText(work.lock));

        // The staged folder must read back as the profile it claims to be.
        space.checkFiles(files, loadProfile(files, staging));
        // And the live one must still be what the change was based on.
        space.checkFiles(files, profile);
        work.folder = live;

        commitChange(space, staging, live, before);
        space.setProgress(100);
        return work;
    });
}

void commitChange(const ProfileSpace& space, TextView staged, TextView live, const Snapshot& before) {
    FileSeam& files = space.files;
    const Text backup = backupFolderOf(space, live);
    require(createFolders(files, backup), u"Arbeitsordner konnte nicht erstellt werden.");
    const Text vorher = joinPath(backup, u"Vorher");
    const Text tausch = joinPath(backup, u"Tausch");
    checkSafePath(files, vorher);
    checkSafePath(files, tausch);

    require(!exists(files, tausch), u"Bitte den Launcher für die Wiederherstellung neu starten.");
    require(snapshotOf(files, live) == before, kChangedMeanwhile);
    if (exists(files, vorher)) {
        // The rotation after the swap needs a sound "Vorher"; find out now, before
        // anything moved, rather than with the new profile already in place.
        loadProfile(files, vorher);
        snapshotOf(files, vorher);
    }

    require(files.move(live, tausch), u"Profil ist in Benutzung. Bitte Spiel und offene Dateien schließen.");
    if (files.move(staged, live)) {
        try {
            rotateBackup(space, backup);
        } catch (...) {
            // The swap is complete; the next start finishes the rotation.
        }
        return;
    }
    require(files.move(tausch, live), u"Bitte Launcher neu starten. Die Sicherung liegt unter " + tausch);
    fail(u"Änderung fehlgeschlagen. Das bisherige Profil ist wiederhergestellt.");
}

void rotateBackup(const ProfileSpace& space, TextView backup) {
    FileSeam& files = space.files;
    const Text vorher = joinPath(backup, u"Vorher");
    const Text tausch = joinPath(backup, u"Tausch");
    const Text old = joinPath(backup, u".alt-" + stagingSuffix(files));
    checkSafePath(files, vorher);
    checkSafePath(files, tausch);

    const bool hadVorher = exists(files, vorher);
    if (hadVorher) {
        loadProfile(files, vorher);
        snapshotOf(files, vorher);
        require(files.move(vorher, old), u"Vorige Sicherung ist in Benutzung.");
    }
    require(files.move(tausch, vorher), u"Sicherung prüfen: " + tausch);
    if (hadVorher) removeTree(files, old);
    // A rotation stopped between its two renames left its ".alt-" folder, a whole older
    // profile that nothing reads any more; with the new "Vorher" in place it can go.
    if (auto entries = files.list(backup)) {
        for (const FolderEntry& e : *entries)
            if (e.name.starts_with(u".alt-") && e.isFolder() && !e.isReparsePoint()) removeTree(files, joinPath(backup, e.name));
    }
}

Profile createProfile(const ProfileSpace& space, Profile profile, const ProfileBuilder& builder) {
    FileSeam& files = space.files;
    const Text profiles = space.profilesFolder();
    checkSafePath(files, space.dataFolder);
    checkSafePath(files, profiles);
    require(createFolders(files, profiles), u"Arbeitsordner konnte nicht erstellt werden.");

    const Text suffix = stagingSuffix(files);
    const Text staging = joinPath(profiles, u".neu-" + suffix);
    checkSafePath(files, staging);
    require(files.createFolder(staging), u"Arbeitsordner konnte nicht erstellt werden.");

    profile = staged(files, staging, [&] {
        profile.folder = staging;
        builder(profile);
        space.checkFiles(files, profile);
        writeProfile(files, profile);
        if (profile.lock != 0) files.writeTextAtomic(joinPath(staging, u"Fixiert.txt"), lockFileText(profile.lock));
        const Text finalFolder = joinPath(profiles, u"RF-" + suffix);
        checkSafePath(files, finalFolder);
        require(files.move(staging, finalFolder), u"Profil konnte nicht abgeschlossen werden.");
        profile.folder = finalFolder;
        return profile;
    });
    space.setProgress(100);
    return profile;
}

void recoverInterruptedChanges(const ProfileSpace& space) {
    FileSeam& files = space.files;
    const Text backups = space.backupsFolder();
    checkSafePath(files, backups);
    if (!files.attributes(backups).isFolder()) return;
    auto entries = files.list(backups);
    // An unreadable backup folder may hide an interrupted swap: starting without it would
    // show the list without that profile and invite changes on top.
    require(entries.has_value(), u"Profilwechsel unterbrochen. Sicherung prüfen: " + backups);
    for (const FolderEntry& e : *entries) {
        // A name ending in a blank or a dot would be renamed onto another profile's folder.
        if (!isUsableProfileFolderName(e.name)) continue;
        // Every profile changed once has a backup here, and nearly none has a swap left
        // to finish: below the folder checked above only the backup's own components are
        // probed, and the whole paths only when there is something to finish. (Checked
        // whole for every entry, the backups cost a third of a second at start-up with
        // 1,000 profiles.)
        const Text tausch = joinPath(joinPath(backups, e.name), u"Tausch");
        checkSafePathBelow(files, backups, tausch);
        if (files.attributes(tausch).missing()) continue;
        const Text live = joinPath(space.profilesFolder(), e.name);
        const Text backup = backupFolderOf(space, live);
        checkSafePath(files, tausch);
        checkSafePath(files, live);

        space.checkFiles(files, loadProfile(files, tausch));
        if (exists(files, live)) {
            // The swap completed; only the rotation is left.
            const Profile current = loadProfile(files, live);
            require(validFxpFlags(current.fxpFlags, current.fxpVersion), u"FXP-Auswahl ungültig.");
            rotateBackup(space, backup);
        } else {
            // The swap stopped between its two renames: put the old profile back.
            require(files.move(tausch, live), u"Profilwechsel unterbrochen. Sicherung prüfen: " + tausch);
        }
    }
}

namespace {

void moveBetweenLiveAndTrash(const ProfileSpace& space, const Profile& profile, bool toTrash) {
    FileSeam& files = space.files;
    const Text name = leafOf(profile.folder);
    const Text live = joinPath(space.profilesFolder(), name);
    const Text trashed = joinPath(space.trashFolder(), name);
    checkSafePath(files, space.trashFolder());
    const Text backup = backupFolderOf(space, live);
    const Text tausch = joinPath(backup, u"Tausch");
    checkSafePath(files, tausch);
    checkSafePath(files, trashed);

    const Text& source = toTrash ? live : trashed;
    const Text& target = toTrash ? trashed : live;
    require(sameFolder(profile.folder, source) && !exists(files, target) && !exists(files, tausch),
            kBusyOrUnfinished);

    const Profile onDisk = loadProfile(files, source);
    require(onDisk.name == profile.name && onDisk.exeDigest == profile.exeDigest,
            u"Das Profil hat sich geändert. Bitte neu laden.");
    snapshotOf(files, source);

    require(createFolders(files, parentOf(target)) && files.move(source, target),
            u"Profil in Benutzung oder Ziel belegt.");
}

}  // namespace

void moveProfileToTrash(const ProfileSpace& space, const Profile& profile) {
    moveBetweenLiveAndTrash(space, profile, true);
}

void restoreProfileFromTrash(const ProfileSpace& space, const Profile& trashed) {
    moveBetweenLiveAndTrash(space, trashed, false);
}

Profile renameProfile(const ProfileSpace& space, const Profile& profile, TextView newName,
                      const std::vector<Profile>& listed) {
    const bool shapeOk = !newName.empty() && newName.size() <= 32 &&
                         newName.find_first_of(u"\r\n") == TextView::npos;
    require(shapeOk, u"Bitte einen Profilnamen eingeben.");
    for (const Profile& other : listed) {
        if (sameFolder(other.folder, profile.folder)) continue;
        require(!sameNameIgnoringCase(other.name, newName), u"Dieser Profilname ist bereits vergeben.");
    }
    checkSafePath(space.files, profile.folder);
    Profile renamed = profile;
    renamed.name = Text(newName);
    writeProfile(space.files, renamed);
    return renamed;
}

}  // namespace launcher
