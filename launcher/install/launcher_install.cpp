#include "launcher/install/launcher_install.h"

#include "builddata/build_data.h"
#include "launcher/base/files.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

namespace launcher {

namespace {

// Only "not found" means free: a path that cannot be looked at may well hold something.
bool absentOrUnknown(const FileAttributes& a) { return !a.ok; }

}  // namespace

std::optional<Text> earlierLauncherBuild(TextView sha256) {
    const build_data::Table* t = build_data::table("launcher_builds");
    // Without the table each program counts as unknown, and replaceInstalledLauncher then refuses
    // the update.
    if (!t) return std::nullopt;
    const std::string key = toUtf8(sha256);
    const build_data::Row* row = t->find(key);
    if (!row || row->field(1).empty()) return std::nullopt;
    return fromUtf8(row->field(1));
}

Text keptTempName(TextView keptName, std::uint32_t processId, std::uint64_t tick) {
    return temporaryName(keptName, processId, tick);
}

bool isReplacementTempName(TextView name) {
    // ".update-" + process id + ".tmp": the new program on its way in.
    if (name.starts_with(u".update-") && name.ends_with(u".tmp")) {
        const TextView id = name.substr(8, name.size() - 12);
        return name.size() > 12 && std::all_of(id.begin(), id.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    }
    // A kept program on its way in.
    const std::optional<TextView> final = finalNameOfTemporary(name);
    return final && final->starts_with(u"Rasenko3-HD-0.") && final->ends_with(u".bak");
}

void removeLeftReplacementTemps(FileSeam& files, TextView dataFolder) {
    const std::optional<std::vector<FolderEntry>> entries = files.list(dataFolder);
    if (!entries) return;
    // Only the setup writes these, and only one setup runs at a time (its mutex): whatever
    // is left was cut short. Plain files only, removed through the seam, never a link's target.
    for (const FolderEntry& e : *entries)
        if (!e.isFolder() && !e.isReparsePoint() && isReplacementTempName(e.name))
            files.deleteFile(joinPath(dataFolder, e.name));
}

void installLauncher(FileSeam& files, const LauncherSource& source, std::atomic<int>& progress) {
    checkSafePath(source.dataFolder);
    require(absentOrUnknown(files.attributes(source.dataFolder)),
            u"Zielordner bereits vorhanden. Bitte den installierten Launcher öffnen.");
    progress.exchange(10);
    progress.exchange(40);
    const Text staging = source.dataFolder + u".neu-" + decimal(files.processId());
    require(files.createFolder(staging), u"Installationsordner konnte nicht erstellt werden.");
    try {
        const Text program = joinPath(staging, kInstalledProgramName);
        require(files.copyFile(source.program, program), u"Installation fehlgeschlagen. Bitte freien Speicher prüfen.");
        progress.exchange(70);
        requireSha256(program, fileSha256(source.program));
        const char16_t* const full = u"Installation fehlgeschlagen. Bitte freien Speicher prüfen.";
        require(files.writeNewFile(joinPath(staging, u"LICENSE-LodePNG.txt"), source.lodepngLicence), full);
        require(files.writeNewFile(joinPath(staging, u"LICENSE-bzip2.txt"), source.bzip2Licence), full);
        require(files.writeNewFile(joinPath(staging, u"LICENSE-libdeflate.txt"), source.deflateLicence), full);
        // The data folder comes into being only here, complete: a launcher never looks
        // installed while its folder is half written.
        require(files.move(staging, source.dataFolder), u"Installationsordner belegt.");
    } catch (...) {
        removeTree(files, staging);
        throw;
    }
    progress.exchange(100);
}

void replaceInstalledLauncher(FileSeam& files, const LauncherSource& source, std::atomic<int>& progress) {
    const Text installed = joinPath(source.dataFolder, kInstalledProgramName);
    checkSafePath(installed);
    removeLeftReplacementTemps(files, source.dataFolder);
    progress.exchange(10);
    const Text oldDigest = fileSha256(installed), newDigest = fileSha256(source.program);
    if (oldDigest == newDigest) {
        progress.exchange(100);
        return;
    }
    const std::optional<Text> build = earlierLauncherBuild(oldDigest);
    require(build.has_value(),
            u"Unbekannter Launcher. Nur geprüfte Versionen 0.1 bis 0.7.2 (Test) können aktualisiert werden.");
    const Text kept = joinPath(source.dataFolder, u"Rasenko3-HD-0." + *build + u".bak");
    const Text temp = joinPath(source.dataFolder, u".update-" + decimal(files.processId()) + u".tmp");
    progress.exchange(50);
    if (absentOrUnknown(files.attributes(kept))) {
        // The kept program is checked by name and digest later (here, and as a source of
        // the HD pack): it is copied under a temporary name and renamed into place only
        // whole, so a copy cut short never carries its name.
        const Text keptTemp = joinPath(source.dataFolder, keptTempName(leafOf(kept), files.processId(), files.tickCount()));
        require(files.copyFile(installed, keptTemp), u"Sicherung fehlgeschlagen.");
        try {
            requireSha256(keptTemp, oldDigest);
            // The rename never replaces: a kept file that appeared meanwhile is checked below.
            if (!files.move(keptTemp, kept)) files.deleteFile(keptTemp);
        } catch (...) {
            files.deleteFile(keptTemp);
            throw;
        }
    }
    // A kept file that is already there must hold exactly this build: it is read later
    // as that build.
    requireSha256(kept, oldDigest);
    progress.exchange(72);
    require(files.copyFile(source.program, temp), u"Neue Version konnte nicht kopiert werden.");
    try {
        requireSha256(temp, newDigest);
        // A launcher changed since it was looked at is not overwritten.
        requireSha256(installed, oldDigest);
        require(MoveFileExW(wide(temp).c_str(), wide(installed).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0,
                u"Bitte den Launcher schließen und erneut versuchen.");
    } catch (...) {
        files.deleteFile(temp);
        throw;
    }
    progress.exchange(100);
}

Text desktopLinkPath() {
    wchar_t desktop[MAX_PATH] = {};
    // An empty path tells createDesktopShortcut that there is no place for a link, and it then
    // returns false.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop))) return {};
    return joinPath(fromWide(desktop), kDesktopLinkName);
}

bool createDesktopShortcut(TextView dataFolder) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    bool saved = false;
    const Text path = desktopLinkPath();
    // Anything under the link's name stays as it is; a path that cannot be looked at
    // counts as free, and the save then decides.
    const DWORD existing = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide(path).c_str());
    if (!path.empty() && existing == INVALID_FILE_ATTRIBUTES) {
        const std::wstring target = wide(joinPath(dataFolder, kInstalledProgramName));
        IPersistFile* file = nullptr;
        // The chain stops at the first failure, so `file` is still null unless the last call
        // succeeded; the release below tests for that.
        if (SUCCEEDED(link->SetPath(target.c_str())) && SUCCEEDED(link->SetWorkingDirectory(wide(dataFolder).c_str())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            saved = SUCCEEDED(file->Save(wide(path).c_str(), TRUE));
        }
        if (file) file->Release();
    }
    // Releases the shell link on each path after its creation, whether or not it was saved.
    link->Release();
    return saved;
}

}  // namespace launcher
