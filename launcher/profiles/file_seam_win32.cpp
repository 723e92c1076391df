// The real file system behind the profile transactions and the game copy.
#include "launcher/profiles/file_seam.h"

#include "launcher/app/files.h"

#include <windows.h>

#include <algorithm>

namespace launcher {
namespace {

std::uint64_t fileTime(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

class Win32FileSeam final : public FileSeam {
public:
    FileAttributes attributes(TextView path) override {
        DWORD a = GetFileAttributesW(wide(path).c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return FileAttributes{false, GetLastError(), 0};
        return FileAttributes{true, 0, a};
    }
    bool createFolder(TextView path) override { return CreateDirectoryW(wide(path).c_str(), nullptr) != 0; }
    bool move(TextView from, TextView to) override {
        return MoveFileW(wide(from).c_str(), wide(to).c_str()) != 0;
    }
    bool copyFile(TextView from, TextView to) override {
        return CopyFileW(wide(from).c_str(), wide(to).c_str(), TRUE) != 0;
    }
    bool setAttributes(TextView path, std::uint32_t bits) override {
        return SetFileAttributesW(wide(path).c_str(), bits) != 0;
    }
    bool deleteFile(TextView path) override { return DeleteFileW(wide(path).c_str()) != 0; }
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
