#include "launcher/content/readers_files.h"

#include "launcher/base/files.h"
#include "launcher/base/owned_handle.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"

#include <windows.h>

namespace launcher {

namespace {

constexpr std::uint64_t kMinWholeFile = 385;  // a 384-byte signature and at least one byte
constexpr std::uint64_t kMaxWholeFile = 134217728;

// The whole regular file if its size is within [minSize, maxSize]; false otherwise.
// The size is taken from the open handle, so a file swapped after the check is not read.
bool readRegularFile(TextView path, std::uint64_t minSize, std::uint64_t maxSize, Bytes& out) {
    OwnedHandle f(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f.ok()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(f.get(), &info)) return false;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return false;
    std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size < minSize || size > maxSize || size > SIZE_MAX) return false;
    out.assign(static_cast<std::size_t>(size), 0);
    std::size_t done = 0;
    while (done < out.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 24));
        DWORD got = 0;
        if (!ReadFile(f.get(), out.data() + done, chunk, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

}  // namespace

Bytes readFileExact(TextView path, std::uint64_t size) {
    const Text message = u"Falsche Dateigröße oder Lesefehler: " + Text(path);
    try {
        checkSafePath(path);
    } catch (const Failure&) {
        fail(message);
    }
    Bytes out;
    require(readRegularFile(path, size, size, out), message);
    return out;
}

Bytes readFileWhole(TextView path) {
    Bytes out;
    require(readRegularFile(path, kMinWholeFile, kMaxWholeFile, out), u"Unpassendes oder beschädigtes Mod-Paket.");
    return out;
}

void writeFileReplacing(TextView path, const Bytes& bytes) {
    std::wstring w = wide(path);
    const Text locked = u"Datei im neuen Profil gesperrt.";
    if (const std::optional<std::uint32_t> attributes = attributesIfPresent(path, locked)) {
        // A folder, a link or a file that stays would make the new profile differ from
        // what the reader checked.
        bool regular = !(*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
        require(regular && DeleteFileW(w.c_str()), locked);
    }
    writeNewFile(path, bytes.data(), bytes.size());
}

void writeFileReplacingQuietly(TextView path, const Bytes& bytes) {
    DeleteFileW(wide(path).c_str());
    writeNewFile(path, bytes.data(), bytes.size());
}

void readBlocksIntoFolder(const Bytes& container, const std::vector<BlockEntry>& entries, TextView folder,
                          const BlockMessages& messages) {
    readBlocks(container.data(), container.size(), entries, messages, [&](const BlockEntry& e, const Bytes& bytes) {
        Text target = joinPath(folder, e.name);
        writeFileReplacing(target, bytes);
        requireSha256(target, fromUtf8(e.sha256));
    });
}

}  // namespace launcher
