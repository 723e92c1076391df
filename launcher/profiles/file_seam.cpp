#include "launcher/profiles/file_seam.h"

#include "launcher/app/require.h"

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
bool FaultSeam::createFolder(TextView path) { return !fails() && inner_.createFolder(path); }
bool FaultSeam::move(TextView from, TextView to) { return !fails() && inner_.move(from, to); }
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

bool removeTree(FileSeam& files, TextView folder) {
    FileAttributes a = files.attributes(folder);
    if (a.missing()) return true;
    if (!a.ok) return false;
    if (!a.isFolder()) {
        if (a.bits & kAttrReadOnly) files.setAttributes(folder, kAttrNormal);
        return files.deleteFile(folder);
    }
    // A link to a folder goes as the link: what it points to is not ours to delete.
    if (!(a.bits & kAttrReparsePoint)) {
        if (auto entries = files.list(folder)) {
            for (const FolderEntry& e : *entries) {
                Text child = joinPath(folder, e.name);
                if (e.isFolder() && !e.isLink()) {
                    removeTree(files, child);
                } else if (e.isFolder()) {
                    // A folder link stays: Windows would remove the link itself, but Wine
                    // removes the (empty) folder it points to. Nothing we build holds
                    // links, so leaving one only leaves its folder behind.
                    continue;
                } else {
                    if (e.attributes & kAttrReadOnly) files.setAttributes(child, kAttrNormal);
                    files.deleteFile(child);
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
