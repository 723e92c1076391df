/*
 * Puts a Balancing or HD mod package into a staged profile and builds the built-in Balancing
 * program from an original file. applyModPackage hands HD packages on; for Balancing it either
 * rebuilds the built-in version or reads the given package. Both Balancing paths start from a
 * fresh original copied into the game folder, and a patched program replaces that copy only when
 * there is something to change. The record's digest and option count are then brought in line with
 * the program, before further program patches and the report. The functions for the built-in
 * program return error text, which their callers here turn into exceptions.
 */
#include "launcher/content/mod_package_files.h"

#include "launcher/base/files.h"
#include "launcher/base/require.h"
#include "launcher/content/balancing05.h"
#include "launcher/content/content_seams.h"
#include "launcher/content/hd_package_files.h"
#include "launcher/content/readers_files.h"
#include "launcher/install/editions.h"
#include "launcher/install/original_install.h"
#include "launcher/base/owned_handle.h"
#include "launcher/install/path_safety.h"
#include "launcher/updates/fetch.h"
#include "launcher/updates/signature.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <new>

namespace launcher::modules {

namespace {

// Bits of the record's lock field: 2 refuses Balancing updates only, 3 refuses both kinds.
constexpr std::uint32_t kLockHd = 1, kLockBalancing = 2;

// The caller passes the error code in, so the text conversion in here cannot overwrite the
// thread's last error first.
Text windowsError(const char16_t* text, DWORD code) {
    wchar_t buffer[512];
    std::swprintf(buffer, 512, L"%ls (Windows-Fehler %lu).", wide(text).c_str(), static_cast<unsigned long>(code));
    return Text(buffer, buffer + std::wcslen(buffer));
}

// Replaces `path` with `bytes` through the seam: the old file goes first, the new one is
// created exclusively.
void replaceFile(FileSeam& files, TextView path, const Bytes& bytes, const Text& failure) {
    const FileAttributes a = files.attributes(path);
    // A missing file needs no delete; an entry that isFile() rejects stops the step instead of
    // being replaced.
    if (!a.missing()) require(a.isFile() && files.deleteFile(path), failure);
    require(files.writeNewFile(path, std::string(bytes.begin(), bytes.end())), failure);
}

// The original of the record's edition from its source installation, copied into the
// game folder and read there once: the bytes returned are the ones checked and used.
Bytes freshOriginal(const ProfileSpace& space, TextView game, const Profile& record) {
    FileSeam& files = space.files;
    const Text source = requireSameEdition(record, space.dataFolder);
    const Edition* e = editionAt(record.edition);
    // The source is hashed before the game folder is touched, so a wrong original leaves the
    // program there as it was.
    require(e != nullptr && e->exeSha256 == fileSha256(source), u"Passendes unverändertes Original nicht gefunden.");
    const Text exe = joinPath(game, u"rasenko3.exe");
    checkSafePath(exe);
    const FileAttributes a = files.attributes(exe);
    require(a.missing() || (a.isFile() && files.deleteFile(exe)), kPackageBroken);
    // A Windows file copy takes over its source's attributes; a read-only copy could not be
    // deleted when replaceFile puts the patched program in its place.
    require(files.copyFile(source, exe) && files.setAttributes(exe, kAttrNormal), kPackageBroken);
    return readFileWhole(exe);
}

Text readOriginal(TextView path, Bytes& out) {
    // Sharing for reading only keeps writers out while the handle is open, so the size taken below
    // still holds during the read loop.
    OwnedHandle f(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f.ok()) return windowsError(u"Originaldatei konnte nicht geöffnet werden", GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(f.get(), &size)) return windowsError(u"Dateigröße konnte nicht gelesen werden", GetLastError());
    // Nothing larger than the largest program the table knows is worth reading.
    if (size.QuadPart <= 0 || size.QuadPart > 134217728)
        return u"Unbekannte Originaldatei. Benötigt wird die unveränderte deutsche GOG- oder RF/CD-EXE 1.40.";
    // Errors leave this function as text, so a failed allocation is turned into text too.
    try {
        out.assign(static_cast<std::size_t>(size.QuadPart), 0);
    } catch (const std::bad_alloc&) {
        return u"Arbeitsspeicher reicht nicht aus.";
    }
    std::size_t done = 0;
    while (done < out.size()) {
        DWORD got = 0;
        // At most 16 MiB per call, which fits a DWORD: 40,000,000 bytes are read as 16,777,216
        // twice, then 6,445,568.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 24));
        if (!ReadFile(f.get(), out.data() + done, chunk, &got, nullptr) || got == 0)
            return u"Originaldatei konnte nicht vollständig gelesen werden.";
        done += got;
    }
    return {};
}

}  // namespace

Bytes download(bool balancing, long long id) {
    require(id != 0, u"Kein GitHub-Paket verfügbar.");
    return archiveMember(downloadArchive(id), balancing);
}

Text buildBalancing05(TextView path, int edition, std::uint32_t mask, Bytes& out) {
    Bytes original;
    if (Text err = readOriginal(path, original); !err.empty()) return err;
    return buildBalancing05FromBytes(original, edition, mask, out);
}

std::optional<std::string> balancingBuildStep(const Profile& work, TextView exe) {
    Bytes program;
    const Text err = buildBalancing05(exe, work.edition, work.balancingMask, program);
    require(err.empty(), err);
    // The builder has run for mask 0 as well, so its errors still stop the build; nullopt then
    // leaves the copied original in place.
    if (work.balancingMask == 0) return std::nullopt;
    return std::string(program.begin(), program.end());
}

void applyModPackage(const ProfileSpace& space, TextView game, Profile& record, bool balancing, const Bytes& package,
                     TextView requested, bool rebuild, const PartFetcher& parts) {
    FileSeam& files = space.files;
    // A rebuild keeps the installed version, so a version lock does not stop it.
    if (!rebuild) require((record.lock & (balancing ? kLockBalancing : kLockHd)) == 0, u"Version ist fixiert.");
    require(!rebuild || balancing, kPackageBroken);
    if (!balancing) return applyHdPackage(space, game, record, package, requested, parts);
    // Copied before the record gets its new version, because the report at the end names both.
    const Text installed = record.balancingVersion;
    const Text exe = joinPath(game, u"rasenko3.exe");
    Text version = installed;

    // The built-in version is made from the original alone: neither the package nor the requested
    // version is read on this path.
    if (rebuild && installed == balancing05().version) {
        const Bytes original = freshOriginal(space, game, record);
        Bytes program;
        const Text err = buildBalancing05FromBytes(original, record.edition, record.balancingMask, program);
        require(err.empty(), err);
        if (record.balancingMask != 0) replaceFile(files, exe, program, u"Neue Datei nicht anlegbar: " + exe);
        record.exeDigest = record.balancingMask != 0 ? fileSha256(exe) : balancing05().editions[record.edition].originalSha;
        record.balancingCount = 22;
        space.setProgress(85);
    } else {
        const PackageRules rules{true, rebuild, installed, Text(requested), static_cast<std::int64_t>(std::time(nullptr))};
        // The callback holds references to this call's arguments, so the target must not outlive
        // the call.
        BalancingTarget target{record.edition, record.balancingMask, [&] { return freshOriginal(space, game, record); }};
        const BalancingPackage p = readBalancingPackage(package, rules, updates::verifySignature, target);
        space.setProgress(85);
        if (p.outcome.changed) {
            replaceFile(files, exe, p.outcome.program, u"Neue Datei nicht anlegbar: " + exe);
            // The digest of what is on disk now, not of what was meant to be written.
            record.exeDigest = fileSha256(exe);
            require(record.exeDigest == p.outcome.programSha, u"Neue Datei nicht anlegbar: " + exe);
        } else {
            record.exeDigest = p.outcome.programSha;
        }
        record.balancingCount = p.outcome.optionCount;
        version = p.header.to;
        record.balancingVersion = version;
        // The package is kept only once the program is in place, so one that fails a check never
        // displaces the copy kept earlier.
        const Text kept = joinPath(record.folder, u"Balancing.r3mod");
        checkSafePath(kept);
        replaceFile(files, kept, package, kPackageBroken);
    }
    // Both paths have put a new program over the old one, and patches made to the old file went
    // with it. They must therefore be applied again after the replacement, not before.
    if (record.fxpFlags != 0) fxp::reapplyProgramPatches(space, game, record);
    const Text report = joinPath(record.folder, u"Balancing-Update.txt");
    checkSafePath(report);
    files.writeTextAtomic(report, packageReport(true, installed, version, {}));
    space.setProgress(98);
}

}  // namespace launcher::modules
