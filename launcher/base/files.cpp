#include "launcher/base/files.h"

#include "launcher/base/owned_handle.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"

#include <windows.h>

#include <vector>

namespace launcher {
namespace {

constexpr DWORD kHashBlock = 262144;

}  // namespace

std::optional<std::uint32_t> attributesIfPresent(TextView path, TextView cantTell) {
    const DWORD a = GetFileAttributesW(wide(path).c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return static_cast<std::uint32_t>(a);
    const DWORD error = GetLastError();
    require(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND, Text(cantTell));
    return std::nullopt;
}

Text fileSha256(TextView path, std::uint64_t tail) {
    const Text unreadable = u"Datei nicht lesbar: " + Text(path);
    std::wstring wpath = wide(path);
    OwnedHandle file(CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    require(file.ok(), unreadable);
    if (tail != 0) {
        LARGE_INTEGER size{};
        require(GetFileSizeEx(file.get(), &size) != 0, unreadable);
        // A tail longer than the file is a caller asking for bytes that are not there.
        require(static_cast<std::uint64_t>(size.QuadPart) >= tail, unreadable);
        LARGE_INTEGER move{};
        move.QuadPart = -static_cast<LONGLONG>(tail);
        require(SetFilePointerEx(file.get(), move, nullptr, FILE_END) != 0, unreadable);
    }
    // Our own engine rather than CryptoAPI: the same digest, but with the processor's SHA
    // instructions about six times as fast, and every HD installation hashes over 600 MB.
    Sha256 hash;
    std::vector<unsigned char> block(kHashBlock);
    for (;;) {
        DWORD got = 0;
        require(ReadFile(file.get(), block.data(), kHashBlock, &got, nullptr) != 0, unreadable);
        if (got == 0) break;
        hash.update(block.data(), got);
    }
    return fromUtf8(hexOf(hash.finish()));
}

void requireSha256(TextView path, TextView expected) {
    require(fileSha256(path, 0) == expected,
            u"Prüfsumme stimmt nicht: " + leafOf(path) +
                u"\nBitte ein neues Profil aus einer sauberen Installation anlegen.");
}

void writeNewFile(TextView path, const void* bytes, std::size_t count) {
    std::wstring wpath = wide(path);
    OwnedHandle file(
        CreateFileW(wpath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    require(file.ok(), u"Neue Datei nicht anlegbar: " + Text(path));
    const Text writeError = u"Schreibfehler. Bitte freien Speicher prüfen.";
    require(count <= MAXDWORD, writeError);
    DWORD written = 0;
    BOOL ok = WriteFile(file.get(), bytes, static_cast<DWORD>(count), &written, nullptr);
    // Closing can still report a deferred write error; a half-written file counts as failed.
    HANDLE h = file.release();
    BOOL closed = CloseHandle(h);
    if (!(ok && written == count && closed)) {
        // The file is ours (created exclusively above): a torn copy must not stay behind
        // looking like a finished one.
        DeleteFileW(wpath.c_str());
        fail(writeError);
    }
}

void writeFileAtomic(TextView target, TextView text) {
    Text temp = Text(target) + u".tmp-" + decimal(GetCurrentProcessId()) + u"-" + decimal(GetTickCount());
    // wchar_t and char16_t share their code units on Windows: the text is already UTF-16LE.
    writeNewFile(temp, text.data(), text.size() * sizeof(char16_t));
    std::wstring wtemp = wide(temp), wtarget = wide(target);
    if (!MoveFileExW(wtemp.c_str(), wtarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(wtemp.c_str());
        fail(u"Profilinformationen konnten nicht gespeichert werden.");
    }
}

}  // namespace launcher
