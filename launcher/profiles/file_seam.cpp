#include "launcher/profiles/file_seam.h"

#include "launcher/base/require.h"
#include "launcher/base/sha256.h"

namespace launcher {

bool FaultSeam::fails() {
    ++calls_;
    if (beforeCall) beforeCall(calls_);
    if (failAt != 0 && calls_ == failAt) {
        injected_ = true;
        return true;
    }
    return false;
}

FileAttributes FaultSeam::attributes(TextView path) {
    if (fails()) return FileAttributes{false, kErrAccessDenied, 0};
    return inner_.attributes(path);
}
LinkState FaultSeam::linkState(TextView path) {
    if (fails()) return LinkState::unknown;
    return inner_.linkState(path);
}
ReadStatus FaultSeam::readFile(TextView path, std::uint64_t limit, const std::function<void(std::string_view)>& piece) {
    if (fails()) return ReadStatus::failed;
    return inner_.readFile(path, limit, piece);
}
bool FaultSeam::removeLink(TextView path) { return !fails() && inner_.removeLink(path); }
bool FaultSeam::isWineHomeMount(TextView prefix) { return !fails() && inner_.isWineHomeMount(prefix); }
bool FaultSeam::createFolder(TextView path) { return !fails() && inner_.createFolder(path); }
bool FaultSeam::move(TextView from, TextView to) { return !fails() && inner_.move(from, to); }
std::optional<std::size_t> FileSeam::copyFiles(const std::vector<FileCopy>& batch,
                                               const std::function<void(std::size_t)>& done) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const FileCopy& c = batch[i];
        if (!copyFile(c.from, c.to) || (c.plainAttributes && !setAttributes(c.to, kAttrNormal))) return i;
        if (done) done(i);
    }
    return std::nullopt;
}

std::vector<FileDigest> FileSeam::hashFiles(const std::vector<Text>& paths, std::uint64_t limit) {
    std::vector<FileDigest> out(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Sha256 hash;
        out[i].status = readFile(paths[i], limit, [&](std::string_view piece) { hash.update(piece.data(), piece.size()); });
        if (out[i].status != ReadStatus::ok) break;
        out[i].sha256 = hexOf(hash.finish());
    }
    return out;
}

bool FaultSeam::copyFile(TextView from, TextView to) { return !fails() && inner_.copyFile(from, to); }
bool FaultSeam::setAttributes(TextView path, std::uint32_t bits) {
    return !fails() && inner_.setAttributes(path, bits);
}
bool FaultSeam::deleteFile(TextView path) { return !fails() && inner_.deleteFile(path); }
bool FaultSeam::removeFolder(TextView path) { return !fails() && inner_.removeFolder(path); }
std::optional<std::vector<FolderEntry>> FaultSeam::list(TextView folder) {
    if (fails()) return std::nullopt;
    return inner_.list(folder);
}
std::optional<std::uint64_t> FaultSeam::freeSpace(TextView folder) {
    if (fails()) return std::nullopt;
    if (freeSpaceOverride) return freeSpaceOverride;
    return inner_.freeSpace(folder);
}
bool FaultSeam::writeNewFile(TextView path, const std::string& bytes) {
    return !fails() && inner_.writeNewFile(path, bytes);
}
void FaultSeam::writeTextAtomic(TextView target, TextView text) {
    // The atomic write's own failure: its temporary file never became the target.
    if (fails()) fail(u"Profilinformationen konnten nicht gespeichert werden.");
    inner_.writeTextAtomic(target, text);
}

namespace {

// One file entry of a removal: a link goes as the link, a plain file as itself, and an
// entry that cannot be told apart stays (deleting it might delete what it points to).
bool removeFileEntry(FileSeam& files, TextView path, std::uint32_t attributes) {
    switch (files.linkState(path)) {
        // Listed but not there when opened: a link that points nowhere (or the entry just
        // went). Replacing the link is harmless either way.
        case LinkState::missing: return files.removeLink(path);
        case LinkState::link: return files.removeLink(path);
        case LinkState::unknown: return false;
        case LinkState::none: break;
    }
    if (attributes & kAttrReadOnly) files.setAttributes(path, kAttrNormal);
    return files.deleteFile(path);
}

}  // namespace

FileBytes readWholeFile(FileSeam& files, TextView path, std::uint64_t limit) {
    FileBytes out;
    out.status = files.readFile(path, limit, [&](std::string_view piece) { out.bytes.append(piece); });
    if (out.status != ReadStatus::ok) out.bytes.clear();
    return out;
}

bool removeTree(FileSeam& files, TextView folder) {
    FileAttributes a = files.attributes(folder);
    if (a.missing()) return true;
    if (!a.ok) return false;
    if (!a.isFolder()) return removeFileEntry(files, folder, a.bits);
    // A link to a folder goes as the link: what it points to is not ours to delete.
    if (!(a.bits & kAttrReparsePoint)) {
        if (auto entries = files.list(folder)) {
            for (const FolderEntry& e : *entries) {
                Text child = joinPath(folder, e.name);
                if (e.isFolder() && !e.isReparsePoint()) {
                    removeTree(files, child);
                } else if (e.isFolder()) {
                    // A folder link stays: Windows would remove the link itself, but Wine
                    // removes the (empty) folder it points to. Nothing we build holds
                    // links, so leaving one only leaves its folder behind.
                    continue;
                } else {
                    removeFileEntry(files, child, e.attributes);
                }
            }
        }
    }
    return files.removeFolder(folder);
}

bool createFolders(FileSeam& files, TextView folder) {
    FileAttributes a = files.attributes(folder);
    if (a.isFolder()) return true;
    if (a.ok || !a.missing()) return false;
    Text parent = parentOf(folder);
    // Stop at the drive root ("C:"), which always exists.
    if (parent.size() > 2 && !createFolders(files, parent)) return false;
    return files.createFolder(folder) || files.attributes(folder).isFolder();
}

Text stagingSuffix(FileSeam& files) { return decimal(files.tickCount()) + u"-" + decimal(files.processId()); }

}  // namespace launcher
