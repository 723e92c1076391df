// The real file system behind the profile transactions and the game copy.
#include "launcher/profiles/file_seam.h"

#include "launcher/base/files.h"
#include "launcher/base/owned_handle.h"
#include "launcher/base/sha256.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace launcher {
namespace {

std::uint64_t fileTime(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

bool runsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A path in the form our callers write it: backslashes, no runs of them.
std::wstring plainForm(std::wstring p) {
    std::wstring out;
    for (wchar_t c : p) {
        if (c == L'/') c = L'\\';
        if (c == L'\\' && !out.empty() && out.back() == L'\\' && out.size() > 1) continue;
        out += c;
    }
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

// Where an open handle really is, as a drive path: "\\?\C:\x" -> "C:\x",
// "\\?\UNC\s\x" -> "\\s\x".
std::wstring finalPathOf(HANDLE h) {
    std::vector<wchar_t> buf(1024);
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return {};
        if (n < buf.size()) {
            std::wstring p(buf.data(), n);
            if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + p.substr(7);
            if (p.rfind(L"\\\\?\\", 0) == 0) return p.substr(4);
            return p;
        }
        buf.resize(n + 1);
    }
}

bool sameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Opens the entry at `path` itself where the system can (a Windows link is then the link).
HANDLE openEntry(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether the handle opened for `path` is at `path`: under Wine a handle opened through a
// Unix file link is the target (its final path names the target). When the spelling of an
// ancestor differs (a short 8.3 name, a second drive letter for the same folder), the
// handle is compared with its parent folder's real place plus the leaf instead.
LinkState placeStateOf(HANDLE h, const std::wstring& path) {
    const std::wstring meant = plainForm(path);
    const std::wstring real = finalPathOf(h);
    if (real.empty()) return LinkState::unknown;
    if (sameText(real, meant)) return LinkState::none;
    const std::size_t cut = meant.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut < 2) return LinkState::link;
    OwnedHandle parent(openEntry(meant.substr(0, cut), FILE_READ_ATTRIBUTES));
    if (!parent.ok()) return LinkState::unknown;
    const std::wstring parentReal = finalPathOf(parent.get());
    if (parentReal.empty()) return LinkState::unknown;
    return sameText(real, plainForm(parentReal + meant.substr(cut))) ? LinkState::none : LinkState::link;
}

// The one link test: on Windows a link opened as itself carries the reparse bit; under
// Wine only the handle's real place tells (placeStateOf).
LinkState linkStateOf(HANDLE h, const std::wstring& path) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return LinkState::unknown;
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return LinkState::link;
    return placeStateOf(h, path);
}

// Everything from `in` to `out` through the caller's buffer. The copies of a batch each
// keep one buffer for all their files (a fresh megabyte per file would cost its page
// faults every time). No thread_local buffer: the copy threads end after each batch, and
// a thread_local object's destructor at thread exit is fragile with this toolchain's
// emulated thread storage (a copy test process died jumping into freed memory).
bool copyBytes(HANDLE in, HANDLE out, std::vector<char>& buffer) {
    const DWORD chunk = static_cast<DWORD>(buffer.size());
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer.data(), chunk, &got, nullptr)) return false;
        if (got == 0) return true;
        DWORD put = 0;
        if (!WriteFile(out, buffer.data(), got, &put, nullptr) || put != got) return false;
        // A file read synchronously comes short only at its end: the buffer holds one byte
        // more than the file had when it was opened, so a file that did not grow needs no
        // second read to find the end.
        if (got < chunk) return true;
    }
}

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

LinkState missingOrUnknown(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? LinkState::missing : LinkState::unknown;
}

// Copies in flight at once in a batch. Under Wine the copies meet in the single-threaded
// wineserver (each file's two opens, two closes, its first use of each handle and the
// link test are seven requests): on 3,018 files, 2 to 8 threads were within the noise of
// a loaded machine (1.1-1.6 s), 16 clearly slower (1.8 s). Four leave the rest of the
// machine alone.
constexpr std::size_t kCopyThreads = 4;

// A read's block, kept from one file to the next of a batch and never zero-filled.
class ReadBuffer {
public:
    char* atLeast(std::size_t size) {
        if (size > size_) {
            block_.reset(new char[size]);
            size_ = size;
        }
        return block_.get();
    }

private:
    std::unique_ptr<char[]> block_;
    std::size_t size_ = 0;
};

class Win32FileSeam final : public FileSeam {
public:
    FileAttributes attributes(TextView path) override {
        DWORD a = GetFileAttributesW(wide(path).c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return FileAttributes{false, GetLastError(), 0};
        return FileAttributes{true, 0, a};
    }

    LinkState linkState(TextView path) override {
        const std::wstring w = wide(path);
        OwnedHandle h(openEntry(w, FILE_READ_ATTRIBUTES));
        if (!h.ok()) return missingOrUnknown(GetLastError());
        return linkStateOf(h.get(), w);
    }

    ReadStatus readFile(TextView path, std::uint64_t limit,
                        const std::function<void(std::string_view)>& piece) override {
        ReadBuffer buffer;
        return readThrough(path, limit, buffer, piece);
    }
    // One checked read; `buffer` grows to what the file needs, at most 1 MiB, and is kept
    // by the caller for the next file.
    ReadStatus readThrough(TextView path, std::uint64_t limit, ReadBuffer& buffer,
                           const std::function<void(std::string_view)>& piece) {
        const std::wstring w = wide(path);
        // The bytes come from the very handle whose place was checked: no name can be
        // swapped for a link between the check and the read.
        OwnedHandle h(CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!h.ok()) {
            const DWORD e = GetLastError();
            return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ReadStatus::missing : ReadStatus::failed;
        }
        switch (linkStateOf(h.get(), w)) {
            case LinkState::none: break;
            case LinkState::link: return ReadStatus::link;
            default: return ReadStatus::failed;
        }
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(h.get(), &size) || size.QuadPart < 0) return ReadStatus::failed;
        if (static_cast<std::uint64_t>(size.QuadPart) > limit) return ReadStatus::tooLarge;
        // The buffer is sized to the file (one byte more, so that the end shows in the same
        // read), at most 1 MiB, and never zero-filled: at start-up every profile's small
        // text files are read, and a fresh zeroed megabyte per read cost a millisecond each.
        const std::size_t blockSize =
            static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size.QuadPart) + 1, 1u << 20));
        char* const block = buffer.atLeast(blockSize);
        std::uint64_t total = 0;
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(h.get(), block, static_cast<DWORD>(blockSize), &got, nullptr)) return ReadStatus::failed;
            if (got == 0) break;
            total += got;
            // The file grew after its size was taken.
            if (total > limit) return ReadStatus::tooLarge;
            piece(std::string_view(block, got));
        }
        return ReadStatus::ok;
    }
    // The read-backs that prove what was written (hundreds of small files) spend most of
    // their time under Wine in the open, the link test and the close, which wait on the
    // wineserver: as with copyFiles, several reads at once keep it and the disk busy. Each
    // read is the same checked read as readFile; the results land at their list index.
    std::vector<FileDigest> hashFiles(const std::vector<Text>& paths, std::uint64_t limit) override {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t workers = std::min<std::size_t>({paths.size(), cores, kCopyThreads});
        if (workers <= 1) return FileSeam::hashFiles(paths, limit);
        std::vector<FileDigest> out(paths.size());
        std::mutex m;
        std::size_t next = 0;
        bool failed = false;
        auto work = [&] {
            ReadBuffer buffer;
            for (;;) {
                std::size_t i = 0;
                {
                    std::lock_guard<std::mutex> lock(m);
                    if (failed || next == paths.size()) return;
                    i = next++;
                }
                Sha256 hash;
                const ReadStatus status = readThrough(paths[i], limit, buffer, [&](std::string_view piece) {
                    hash.update(piece.data(), piece.size());
                });
                FileDigest d;
                d.status = status;
                if (status == ReadStatus::ok) d.sha256 = hexOf(hash.finish());
                // Each index is written by the one thread that claimed it.
                out[i] = std::move(d);
                if (status != ReadStatus::ok) {
                    std::lock_guard<std::mutex> lock(m);
                    failed = true;
                }
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(workers - 1);
        try {
            for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
        } catch (...) {
            // No thread to be had: the ones that started and this one do the batch.
        }
        work();
        for (std::thread& t : threads) t.join();
        return out;
    }

    bool createFolder(TextView path) override { return CreateDirectoryW(wide(path).c_str(), nullptr) != 0; }
    bool move(TextView from, TextView to) override {
        return MoveFileW(wide(from).c_str(), wide(to).c_str()) != 0;
    }
    // The bytes are read from the very handle whose place was checked, so no name can be
    // swapped for a link between the check and the copy. It is also the cheaper copy under
    // Wine, where every open waits on the wineserver: `CopyFileW` would open the source a
    // second time (measured on 3,018 files, 8 threads: 1.5 s against 1.0 s). What the
    // system's copy keeps, this one keeps too: the times, and the read-only, hidden and
    // system bits; it never replaces a file, and a copy cut short is deleted again.
    bool copyFile(TextView from, TextView to) override {
        std::vector<char> buffer;
        return copyFileThrough(from, to, buffer, false);
    }
    // One checked copy; `buffer` grows to what the file needs, at most one chunk, and is
    // kept by the caller for the next file. With `plain` the copy carries none of the
    // source's attributes: what copyFile and then setAttributes(kAttrNormal) would leave,
    // without a second open by name.
    bool copyFileThrough(TextView from, TextView to, std::vector<char>& buffer, bool plain) {
        const std::wstring source = wide(from);
        OwnedHandle in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!in.ok()) return false;
        // Times, attributes and size come from the basic and standard information of the
        // open file. Not GetFileInformationByHandle: it also asks for the volume's serial
        // number, which under Wine cost 0.22 ms a call, a third of a small file's whole copy
        // (3,018 files on one thread: 0.69 s, against 0.01 s for these two). The basic
        // information carries the reparse bit the link test needs, so the test only asks
        // where the handle really is.
        FILE_BASIC_INFO basic{};
        FILE_STANDARD_INFO standard{};
        if (!GetFileInformationByHandleEx(in.get(), FileBasicInfo, &basic, sizeof basic) ||
            !GetFileInformationByHandleEx(in.get(), FileStandardInfo, &standard, sizeof standard) ||
            standard.Directory || (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            standard.EndOfFile.QuadPart < 0 || placeStateOf(in.get(), source) != LinkState::none)
            return false;
        const std::wstring target = wide(to);
        HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (out == INVALID_HANDLE_VALUE) return false;
        const auto size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, kCopyChunk));
        if (buffer.size() < want) buffer.resize(want);
        // The times and the kept bits in one call through our own handle, after the bytes
        // (a read-only file can still be deleted below only while the bit is not set yet).
        FILE_BASIC_INFO kept{};
        kept.CreationTime = basic.CreationTime;
        kept.LastAccessTime = basic.LastAccessTime;
        kept.LastWriteTime = basic.LastWriteTime;
        const DWORD bits =
            plain ? 0 : basic.FileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        kept.FileAttributes = bits ? bits | FILE_ATTRIBUTE_ARCHIVE : 0;  // 0: left as created
        bool ok = copyBytes(in.get(), out, buffer) &&
                  SetFileInformationByHandle(out, FileBasicInfo, &kept, sizeof kept) != 0;
        if (!ok) {
            // Deleted through our own handle: the file is the one just created.
            FILE_DISPOSITION_INFO gone{TRUE};
            SetFileInformationByHandle(out, FileDispositionInfo, &gone, sizeof gone);
        }
        return CloseHandle(out) && ok;
    }
    // Under Wine most of a small file's copy is spent in calls that wait on the
    // wineserver or the disk, not in moving bytes: several copies at once keep both busy.
    // Each copy is the same checked copyFile as alone.
    std::optional<std::size_t> copyFiles(const std::vector<FileCopy>& batch,
                                         const std::function<void(std::size_t)>& done) override {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t workers = std::min<std::size_t>({batch.size(), cores, kCopyThreads});
        if (workers <= 1) return FileSeam::copyFiles(batch, done);
        std::mutex m;
        std::size_t next = 0;
        std::optional<std::size_t> failed;
        auto work = [&] {
            std::vector<char> buffer;
            for (;;) {
                std::size_t i = 0;
                {
                    std::lock_guard<std::mutex> lock(m);
                    if (failed || next == batch.size()) return;
                    i = next++;
                }
                const FileCopy& c = batch[i];
                const bool ok = copyFileThrough(c.from, c.to, buffer, c.plainAttributes);
                std::lock_guard<std::mutex> lock(m);
                if (!ok) {
                    if (!failed || i < *failed) failed = i;
                } else if (done) {
                    done(i);
                }
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(workers - 1);
        try {
            for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
        } catch (...) {
            // No thread to be had: the ones that started and this one do the batch.
        }
        work();
        for (std::thread& t : threads) t.join();
        return failed;
    }
    bool setAttributes(TextView path, std::uint32_t bits) override {
        return SetFileAttributesW(wide(path).c_str(), bits) != 0;
    }
    bool deleteFile(TextView path) override {
        const std::wstring w = wide(path);
        // Deleted through the handle that was checked, never by name: by name, Wine would
        // delete what a file link points to.
        OwnedHandle h(CreateFileW(w.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!h.ok() || linkStateOf(h.get(), w) != LinkState::none) return false;
        FILE_DISPOSITION_INFO gone{TRUE};
        return SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone) != 0;
    }

    bool removeLink(TextView path) override {
        const std::wstring w = wide(path);
        if (linkState(path) == LinkState::none) return false;
        // Renaming or deleting a Unix file link under Wine reaches the file it points to;
        // a rename *onto* the link replaces the link itself. So an empty file of our own
        // takes the link's place and is then deleted as a plain file. On Windows the same
        // steps replace a file link as well.
        const std::wstring scratch = w + L".weg-" + std::to_wstring(GetTickCount64()) + L"-" +
                                     std::to_wstring(GetCurrentProcessId());
        HANDLE e = CreateFileW(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (e == INVALID_HANDLE_VALUE) return false;
        CloseHandle(e);
        if (!MoveFileExW(scratch.c_str(), w.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            deleteFile(fromWide(scratch));
            return false;
        }
        return deleteFile(path);
    }
    bool removeFolder(TextView path) override { return RemoveDirectoryW(wide(path).c_str()) != 0; }

    std::optional<std::vector<FolderEntry>> list(TextView folder) override {
        std::vector<FolderEntry> out;
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileExW(wide(joinPath(folder, u"*")).c_str(), FindExInfoBasic, &d,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (h == INVALID_HANDLE_VALUE) {
            // An empty folder still lists "." and ".."; "not found" here means no folder.
            return std::nullopt;
        }
        do {
            std::wstring n = d.cFileName;
            if (n == L"." || n == L"..") continue;
            FolderEntry e;
            e.name = fromWide(n);
            e.attributes = d.dwFileAttributes;
            e.size = (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
            e.lastWrite = fileTime(d.ftLastWriteTime);
            out.push_back(std::move(e));
        } while (FindNextFileW(h, &d));
        DWORD end = GetLastError();
        FindClose(h);
        // A listing cut short by an error is no listing: a snapshot built from it would
        // miss files and let an edited profile pass as unchanged.
        if (end != ERROR_NO_MORE_FILES) return std::nullopt;
        return out;
    }

    bool isWineHomeMount(TextView prefix) override {
        if (!runsUnderWine()) return false;
        OwnedHandle f(openEntry(wide(prefix), 0));
        if (!f.ok()) return false;
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(f.get(), FileAttributeTagInfo, &tag, sizeof tag)) return false;
        if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            tag.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT)
            return false;
        std::vector<unsigned char> buffer(16384);
        DWORD got = 0;
        if (DeviceIoControl(f.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                            &got, nullptr))
            return false;
        return GetLastError() == ERROR_NOT_A_REPARSE_POINT;
    }

    std::optional<std::uint64_t> freeSpace(TextView folder) override {
        ULARGE_INTEGER avail{};
        if (!GetDiskFreeSpaceExW(wide(folder).c_str(), &avail, nullptr, nullptr)) return std::nullopt;
        return avail.QuadPart;
    }

    bool writeNewFile(TextView path, const std::string& bytes) override {
        HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        bool ok = true;
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
            DWORD written = 0;
            ok = WriteFile(h, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
            done += written;
        }
        ok = CloseHandle(h) && ok;
        // A half-written file must not stay behind under a name that looks finished.
        if (!ok) DeleteFileW(wide(path).c_str());
        return ok;
    }

    void writeTextAtomic(TextView target, TextView text) override { launcher::writeFileAtomic(target, text); }

    std::uint64_t tickCount() override { return GetTickCount64(); }
    std::uint32_t processId() override { return GetCurrentProcessId(); }
};

}  // namespace

FileSeam& realFileSeam() {
    static Win32FileSeam seam;
    return seam;
}

}  // namespace launcher
