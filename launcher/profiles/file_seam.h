#pragma once
// The one interface through which the profile transactions and the game copy touch the
// file system. Every protocol step that could leave a half-done state on disk (create,
// rename, copy, delete, the reads that decide what to do next) is one call here, so a test
// can make exactly the n-th call fail, or stop the process right before it, and then prove
// that recovery still ends in the old or the new profile and nothing in between.
//
// Calls report failure by their result, never by throwing: the protocols decide which
// German message a failed step gets. The real implementation is the Win32 one in the shell
// (`realFileSeam`); `FaultSeam` wraps any seam for tests.
#include "launcher/base/paths.h"
#include "launcher/base/text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrNormal = 0x80;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;
// Windows error codes the protocols distinguish.
inline constexpr std::uint32_t kErrFileNotFound = 2;
inline constexpr std::uint32_t kErrPathNotFound = 3;
inline constexpr std::uint32_t kErrAccessDenied = 5;

struct FileAttributes {
    bool ok = false;               // the attributes could be read
    std::uint32_t error = 0;       // the Windows error when they could not
    std::uint32_t bits = 0;        // the attribute bits when they could
    bool missing() const { return !ok && (error == kErrFileNotFound || error == kErrPathNotFound); }
    bool isFolder() const { return ok && (bits & kAttrDirectory) != 0; }
    bool isFile() const { return ok && (bits & kAttrDirectory) == 0; }
};

// One direct entry of a folder as the enumeration reports it.
struct FolderEntry {
    Text name;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;   // FILETIME as one 64-bit number
    bool isFolder() const { return (attributes & kAttrDirectory) != 0; }
    bool isReparsePoint() const { return (attributes & kAttrReparsePoint) != 0; }
};

// Whether a path names a link. The reparse bit alone is not enough: under Wine a Unix
// link to a file looks like a plain file (attributes 0x20, tag 0), and deleting, moving or
// reading it reaches the file it points to. The seam tells a link by opening the path
// and comparing where the handle really is with the path that was meant.
enum class LinkState {
    none,      // the entry itself is what the path names
    link,      // opening the path reaches something else (or it carries the reparse bit)
    missing,   // nothing there
    unknown,   // could not be opened: can't tell, which callers treat as an error
};

// One copy of a batch (`FileSeam::copyFiles`): `copyFile(from, to)`, then, where asked,
// `setAttributes(to, kAttrNormal)`.
struct FileCopy {
    Text from;
    Text to;
    bool plainAttributes = false;
};

// How a whole-file read through `FileSeam::readFile` ended.
enum class ReadStatus { ok, missing, link, tooLarge, failed };

// One file of a batch read (`FileSeam::hashFiles`): how its read ended and, when it ended
// well, the SHA-256 of its bytes as 64 lower-case hex digits.
struct FileDigest {
    ReadStatus status = ReadStatus::failed;
    std::string sha256;
};

class FileSeam {
public:
    virtual ~FileSeam() = default;
    virtual FileAttributes attributes(TextView path) = 0;
    virtual LinkState linkState(TextView path) = 0;
    // Reads the whole file through one handle whose real place was checked first: a link
    // is never read (ReadStatus::link). A file larger than `limit` bytes is refused before
    // anything is read. The bytes arrive in pieces, in order.
    virtual ReadStatus readFile(TextView path, std::uint64_t limit,
                                const std::function<void(std::string_view)>& piece) = 0;
    // Creates one folder; fails when it exists or its parent is missing.
    virtual bool createFolder(TextView path) = 0;
    // Plain rename of a file or a whole folder; never replaces an existing target.
    virtual bool move(TextView from, TextView to) = 0;
    // Copies one file; never replaces an existing target and never copies through a link.
    virtual bool copyFile(TextView from, TextView to) = 0;
    // Copies a batch whose targets are distinct and whose folders exist. This default
    // makes the copies one after another through copyFile and setAttributes, so a seam
    // that counts or fails calls sees each of them in list order; the real file system
    // overrides it and copies several files at once. `done(i)` is called once for each
    // copy that succeeded, never by two threads at a time. After a failure no further copy
    // is started. Returns the list index of the first failed copy, nullopt when all
    // succeeded.
    virtual std::optional<std::size_t> copyFiles(const std::vector<FileCopy>& batch,
                                                 const std::function<void(std::size_t)>& done);
    // Reads and hashes a batch of files, each as readFile would (never through a link, at
    // most `limit` bytes); the results come back in list order, one per path. This default
    // reads them one after another through readFile, so a seam that counts or fails calls
    // sees each read in list order and a failure at the n-th call hits the same file every
    // time; the real file system overrides it and reads several files at once. After a read
    // fails no further read is started: every file before the first failure in list order
    // was read, and the entries after it may be unread (ReadStatus::failed).
    virtual std::vector<FileDigest> hashFiles(const std::vector<Text>& paths, std::uint64_t limit);
    virtual bool setAttributes(TextView path, std::uint32_t bits) = 0;
    // Deletes a plain file; refuses a link (under Wine `DeleteFileW` on a file link deletes
    // the file it points to and leaves the link).
    virtual bool deleteFile(TextView path) = 0;
    // Removes a link to a file itself, never what it points to.
    virtual bool removeLink(TextView path) = 0;
    // Removes an empty folder (or a folder link itself, never what it points to).
    virtual bool removeFolder(TextView path) = 0;
    // Direct entries of a folder without "." and "..".
    virtual std::optional<std::vector<FolderEntry>> list(TextView folder) = 0;
    // True when `prefix` is the mount point through which Wine shows the Unix /home (a
    // folder tagged as mount point without reparse data): the one reparse point the path
    // rules accept. False outside Wine.
    virtual bool isWineHomeMount(TextView prefix) = 0;
    // Bytes available to this user on the volume of `folder`.
    virtual std::optional<std::uint64_t> freeSpace(TextView folder) = 0;
    // Creates a new file (must not exist) with exactly these bytes.
    virtual bool writeNewFile(TextView path, const std::string& bytes) = 0;
    // Replaces the small text file `target` all-or-nothing (UTF-16LE, no byte-order mark);
    // throws the finished message of the launcher's atomic write when it fails.
    virtual void writeTextAtomic(TextView target, TextView text) = 0;
    // The two numbers staging names are made of; not file operations, never fail.
    virtual std::uint64_t tickCount() = 0;
    virtual std::uint32_t processId() = 0;
};

// The Win32 file system (shell only).
FileSeam& realFileSeam();

// Wraps a seam, counts its file operations and makes the n-th one fail (n counted from 1;
// 0 = never). `beforeCall`, when set, runs with the number of each call before it is
// made: the crash tests end the process there.
class FaultSeam : public FileSeam {
public:
    explicit FaultSeam(FileSeam& inner) : inner_(inner) {}
    std::uint64_t failAt = 0;
    std::function<void(std::uint64_t)> beforeCall;
    std::uint64_t calls() const { return calls_; }
    bool injected() const { return injected_; }
    // A fixed answer for the free space, to stand for a small volume.
    std::optional<std::uint64_t> freeSpaceOverride;

    FileAttributes attributes(TextView path) override;
    LinkState linkState(TextView path) override;
    ReadStatus readFile(TextView path, std::uint64_t limit, const std::function<void(std::string_view)>& piece) override;
    bool createFolder(TextView path) override;
    bool move(TextView from, TextView to) override;
    bool copyFile(TextView from, TextView to) override;
    bool setAttributes(TextView path, std::uint32_t bits) override;
    bool deleteFile(TextView path) override;
    bool removeLink(TextView path) override;
    bool removeFolder(TextView path) override;
    bool isWineHomeMount(TextView prefix) override;
    std::optional<std::vector<FolderEntry>> list(TextView folder) override;
    std::optional<std::uint64_t> freeSpace(TextView folder) override;
    bool writeNewFile(TextView path, const std::string& bytes) override;
    void writeTextAtomic(TextView target, TextView text) override;
    std::uint64_t tickCount() override { return inner_.tickCount(); }
    std::uint32_t processId() override { return inner_.processId(); }

private:
    // True when this call is the one that must fail.
    bool fails();
    FileSeam& inner_;
    std::uint64_t calls_ = 0;
    bool injected_ = false;
};

// Removes a folder and everything in it, best effort: entries that cannot be removed stay
// and the rest goes on. Links to files inside are removed as links; folder links are never
// followed and stay where they are; an entry that cannot be told apart from a link stays.
// Returns true when the folder is gone.
bool removeTree(FileSeam& files, TextView folder);

// Creates `folder` and its missing parents below an existing ancestor.
bool createFolders(FileSeam& files, TextView folder);

// The whole file at `path` when it is at most `limit` bytes; otherwise the status that
// stopped the read.
struct FileBytes {
    ReadStatus status = ReadStatus::failed;
    std::string bytes;
};
FileBytes readWholeFile(FileSeam& files, TextView path, std::uint64_t limit);

// "t-pid" from the seam's clock and process id: the suffix of every staging name.
Text stagingSuffix(FileSeam& files);

}  // namespace launcher
