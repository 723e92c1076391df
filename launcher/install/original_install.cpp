#include "launcher/install/original_install.h"

#include "launcher/base/files.h"
#include "launcher/base/owned_handle.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/install/editions.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/profile.h"

#include <windows.h>

#include <cwchar>
#include <new>
#include <optional>
#include <vector>

namespace launcher {
namespace {

constexpr char16_t kUnknownOriginal[] =
    u"Unbekannte Originaldatei. Benötigt wird die unveränderte deutsche GOG- oder RF/CD-EXE 1.40.";
constexpr char16_t kNoOriginal[] =
    u"Keine geprüfte Original-EXE 1.40 (GOG oder RF/CD) gefunden. Auch bei CBS-CD mit Balancing muss eine passende "
    u"Originalsicherung vorliegen. Bitte eine saubere Kopie oder den Ordner mit rasenko3.original-v1.40.exe bzw. "
    u"R3-Balancing-Backups wählen.";

thread_local Text tLastEditionError;

// "%ls (Windows-Fehler %lu)." with the Windows error of the failed step.
Text windowsError(const wchar_t* what, DWORD error) {
    wchar_t buffer[3000];
    std::swprintf(buffer, 3000, L"%ls (Windows-Fehler %lu).", what, static_cast<unsigned long>(error));
    return fromWide(buffer);
}

// Attributes that cannot be read throw `cantTell`: a program or backup passed over as
// "absent" would let the search settle on another candidate behind it.
bool isRegularFile(TextView path, TextView cantTell) {
    const std::optional<std::uint32_t> a = attributesIfPresent(path, cantTell);
    // A link is not a regular file: a backup "found" through one could be anything.
    return a && !(*a & FILE_ATTRIBUTE_DIRECTORY) && !(*a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool isPlainFolder(TextView path, TextView cantTell) {
    const std::optional<std::uint32_t> a = attributesIfPresent(path, cantTell);
    return a && (*a & FILE_ATTRIBUTE_DIRECTORY) && !(*a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Identity of a folder (volume serial and file index): two spellings of one folder, or
// one folder reached through a second name, compare equal.
struct Identity {
    DWORD volume, high, low;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> folderIdentity(TextView path) {
    OwnedHandle f(CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!f.ok()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(f.get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// One candidate program: counts only when it is a regular file of a known edition; a
// second edition found beside the first means the backups cannot be trusted.
void candidate(SourceInfo& info, TextView exe) {
    if (!isRegularFile(exe, kNoOriginal)) return;
    const int e = identifyEdition(exe);
    if (e < 0) return;
    require(info.edition < 0 || info.edition == e, u"Widersprüchliche Originalsicherungen für GOG und CD.");
    info.edition = e;
    if (info.exe.empty()) info.exe = Text(exe);
}

}  // namespace

Text lastEditionError() { return tLastEditionError; }

int identifyEdition(TextView exe) {
    tLastEditionError.clear();
    OwnedHandle f(CreateFileW(wide(exe).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.ok()) {
        tLastEditionError = windowsError(L"Originaldatei konnte nicht geöffnet werden", GetLastError());
        return -1;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(f.get(), &size)) {
        tLastEditionError = windowsError(L"Dateigröße konnte nicht gelesen werden", GetLastError());
        return -1;
    }
    if (!isEditionSize(static_cast<std::uint64_t>(size.QuadPart))) {
        tLastEditionError = kUnknownOriginal;
        return -1;
    }
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        tLastEditionError = u"Arbeitsspeicher reicht nicht aus.";
        return -1;
    }
    DWORD got = 0;
    if (!ReadFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) {
        tLastEditionError = u"Originaldatei konnte nicht vollständig gelesen werden.";
        return -1;
    }
    const std::string digest = sha256Hex(bytes.data(), bytes.size());
    const int e = matchEdition(bytes.size(), Text(digest.begin(), digest.end()));
    if (e < 0) tLastEditionError = kUnknownOriginal;
    return e;
}

SourceInfo detectOriginalInstallation(TextView folderIn, TextView dataFolderIn) {
    checkSafePath(folderIn);
    const Text folder = withoutTrailingSeparators(folderIn);
    const Text dataFolder = withoutTrailingSeparators(dataFolderIn);
    const std::optional<Identity> folderId = folderIdentity(folder);
    const Text chooseFolder = u"Bitte den Ordner mit rasenko3.exe auswählen.";
    require(isPlainFolder(folder, chooseFolder) && folderId && enclosingFolder(folder).has_value(), chooseFolder);

    // A profile copy made inside the source would be copied into itself on the next
    // build; the launcher's own data must therefore lie outside the installation.
    for (std::optional<Text> p = dataFolder; p; p = enclosingFolder(*p)) {
        const std::optional<Identity> id = folderIdentity(*p);
        require(!id || *id != *folderId, u"Die Fan Edition muss außerhalb des Originalordners liegen.");
    }
    // A profile, the trash or the backups are copies the launcher made: only an
    // original installation may be the source.
    if (const std::optional<Identity> dataId = folderIdentity(dataFolder)) {
        for (std::optional<Text> p = folder; p && enclosingFolder(*p); p = enclosingFolder(*p)) {
            const std::optional<Identity> id = folderIdentity(*p);
            require(!id || *id != *dataId, u"Bitte die Originalinstallation als Quelle wählen.");
        }
    }

    SourceInfo info;
    candidate(info, joinPath(folder, u"rasenko3.exe"));
    if (info.exe.empty()) {
        candidate(info, joinPath(folder, u"rasenko3.original-v1.40.exe"));
        const Text backups = joinPath(folder, u"R3-Balancing-Backups");
        if (isPlainFolder(backups, kNoOriginal)) {
            WIN32_FIND_DATAW d;
            OwnedFindHandle find(FindFirstFileW(wide(joinPath(backups, u"*")).c_str(), &d));
            if (find.ok()) {
                do {
                    const Text name = fromWide(d.cFileName);
                    if (name == u"." || name == u"..") continue;
                    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                        continue;
                    candidate(info, joinPath(joinPath(backups, name), u"rasenko3.exe"));
                } while (FindNextFileW(find.get(), &d));
            }
        }
    }
    require(info.edition >= 0, kNoOriginal);

    info.renderer = joinPath(folder, u"D3D_Dll.dll");
    checkSafePath(info.renderer);
    if (isShimBuildDigest(fileSha256(info.renderer))) {
        info.hdInstalled = true;
        info.renderer = joinPath(folder, u"R3REAL.dll");
    }
    requireSha256(info.renderer, editionAt(info.edition)->rendererSha256);

    const Text dataMissing = u"Spieldaten fehlen. Bitte den vollständigen Spielordner auswählen.";
    for (TextView data : {u"Archives\\grafik.cpr", u"Data\\misc.cpr"})
        require(isRegularFile(joinPath(folder, data), dataMissing), dataMissing);
    return info;
}

Text requireSameEdition(const Profile& profile, TextView dataFolder) {
    const SourceInfo info = detectOriginalInstallation(profile.source, dataFolder);
    require(info.edition == profile.edition, u"Edition der Quelle hat sich geändert.");
    return info.exe;
}

}  // namespace launcher
