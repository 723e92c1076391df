#include "launcher/content/fxp_package.h"

#include "launcher/base/files.h"
#include "launcher/base/owned_handle.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/content_seams.h"
#include "launcher/content/fxp_apply.h"
#include "launcher/content/fxp_patch.h"
#include "launcher/content/readers_files.h"
#include "launcher/install/path_safety.h"
#include "launcher/updates/fetch.h"

#include <windows.h>

namespace launcher::fxp {
namespace {

bool isRelease(const Bytes& b, const Release& r) {
    return b.size() == r.size && sha256Hex(b.data(), b.size()) == r.sha256;
}

// The cached archive when it is exactly the release; nothing when it is missing or is not.
std::optional<Bytes> cached(TextView path, const Release& r) {
    try {
        Bytes b = readFileExact(path, r.size);
        if (isRelease(b, r)) return b;
    } catch (const Failure&) {
    }
    return std::nullopt;
}

// Temporary files of an earlier download that did not end (the launcher was closed or
// crashed meanwhile): only our own names, "FXP-<version>.zip.part-*", never anything else.
void removeLeftovers(TextView cache) {
    const std::wstring pattern = wide(Text(cache) + u".part-*");
    WIN32_FIND_DATAW found{};
    OwnedFindHandle find(FindFirstFileW(pattern.c_str(), &found));
    if (!find.ok()) return;
    const Text folder = parentOf(cache);
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        DeleteFileW(wide(joinPath(folder, fromWide(found.cFileName))).c_str());
    } while (FindNextFileW(find.get(), &found));
}

void download(TextView cache, const Release& r) {
    removeLeftovers(cache);
    // A network failure keeps its own message: it says what to do (check the connection).
    const std::vector<std::uint8_t> got = downloadPackage(r.version, static_cast<std::uint32_t>(r.size));
    require(got.size() == r.size, kFxpMismatch);
    const Text temp = Text(cache) + u".part-" + decimal(GetCurrentProcessId()) + u"-" + decimal(GetTickCount64());
    checkSafePath(temp);
    try {
        writeNewFile(temp, got.data(), got.size());
    } catch (const Failure&) {
        fail(kFxpMismatch);
    }
    // Hashed from the disk: what is kept is what was written.
    const bool ok = fileSha256(temp) == fromUtf8(r.sha256) &&
                    MoveFileExW(wide(temp).c_str(), wide(cache).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        DeleteFileW(wide(temp).c_str());
        fail(kFxpMismatch);
    }
}

}  // namespace

std::string package(TextView dataFolder, bool older) {
    const Release& r = release(older);
    const Text cache = joinPath(dataFolder, u"FXP-" + r.version + u".zip");
    checkSafePath(cache);
    std::optional<Bytes> archive = cached(cache, r);
    if (!archive) {
        download(cache, r);
        archive = cached(cache, r);
    }
    require(archive.has_value(), kFxpMismatch);
    return scriptFromArchive(std::string_view(reinterpret_cast<const char*>(archive->data()), archive->size()), r);
}

void reapplyProgramPatches(const ProfileSpace& space, TextView game, Profile& record) {
    const Text dataFolder = space.dataFolder;
    applyFxp(space.files, game, record, record.fxpFlags, true, record.fxpVersion,
             [&](bool older) { return package(dataFolder, older); });
}

}  // namespace launcher::fxp
