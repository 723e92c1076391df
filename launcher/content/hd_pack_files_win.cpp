#include "launcher/content/hd_pack_files.h"

#include "launcher/base/files.h"
#include "launcher/base/owned_handle.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/content/hd_local_pack.h"
#include "launcher/content/hd_pack.h"
#include "launcher/install/game_launch.h"
#include "launcher/install/path_safety.h"
#include "launcher/updates/fetch.h"

#include <windows.h>

namespace launcher {
namespace {

constexpr char16_t kDownloadFailed[] =
    u"HD-Download von GitHub fehlgeschlagen. Bitte die Verbindung prüfen und erneut versuchen. Geprüfte Dateien "
    u"bleiben gespeichert. Alternativ einen lokalen HD-Ordner wählen.";

// Yields nothing for a folder, a link or a missing file, so callers treat all of these as "no such
// source". The size comes in two 32-bit halves and is joined to 64 bits.
std::optional<std::uint64_t> regularFileSize(FileSeam& files, TextView path) {
    const FileAttributes a = files.attributes(path);
    if (!a.isFile() || (a.bits & kAttrReparsePoint)) return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void setProgress(const HdSources& s, int value) {
    if (s.progress) s.progress->exchange(value);
}

void makeParents(FileSeam& files, TextView target) {
    require(createFolders(files, parentOf(target)), u"Neue Datei nicht anlegbar: " + Text(target));
}

void writeTarget(FileSeam& files, TextView target, const std::string& bytes) {
    require(files.writeNewFile(target, bytes), u"Neue Datei nicht anlegbar: " + Text(target));
}

// A written target that fails its digest is taken away again, so the next source starts
// from a free path.
bool verifiedOrRemoved(FileSeam& files, TextView target, const HdRecord& r) {
    const std::optional<std::uint64_t> size = regularFileSize(files, target);
    bool good = false;
    // A file that cannot be hashed counts as a mismatch instead of ending the installation. The
    // size is compared first, which spares hashing a file of the wrong length.
    try {
        good = size && *size == r.size && fileSha256(target) == r.sha256;
    } catch (const Failure&) {
        good = false;
    }
    if (!good) files.deleteFile(target);
    return good;
}

// What a local program carries behind its program image.
enum class CarriedPack { none, whole, cutShort };

// A program is a pack source when the pack lies behind its program image. Its size alone
// does not tell: a program without a pack may well be longer than a small pack, and a
// kept older program need not carry one at all (such a one is no source, and the cache,
// the reuse folders and the download are tried). Bytes behind the image that begin with
// the pack's first entry but end before the whole pack are a pack cut short.
CarriedPack carriedPack(const HdSources& s, TextView program, std::uint64_t packSize) {
    const std::optional<std::uint64_t> size = regularFileSize(s.files, program);
    if (!size) return CarriedPack::none;
    OwnedHandle f(CreateFileW(wide(program).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr));
    if (!f.ok()) return CarriedPack::none;
    std::vector<std::uint8_t> head(kPeHeadBytes);
    DWORD got = 0;
    if (!ReadFile(f.get(), head.data(), static_cast<DWORD>(head.size()), &got, nullptr)) return CarriedPack::none;
    const std::optional<std::uint64_t> image = peImageEnd(head.data(), got);
    if (!image || *image >= *size) return CarriedPack::none;
    const std::uint64_t behind = *size - *image;
    if (behind >= packSize) return CarriedPack::whole;
    const auto& inventory = hdInventory();
    if (inventory.empty() || behind < inventory.front().stored) return CarriedPack::none;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(*image);
    Bytes first(inventory.front().stored);
    if (!SetFilePointerEx(f.get(), at, nullptr, FILE_BEGIN) ||
        !ReadFile(f.get(), first.data(), static_cast<DWORD>(first.size()), &got, nullptr) || got != first.size())
        return CarriedPack::none;
    std::string entry;
    if (!inflateHdEntryInto(first.data(), first.size(), inventory.front().size, entry)) return CarriedPack::none;
    Sha256 hash;
    hash.update(entry.data(), entry.size());
    return fromUtf8(hexOf(hash.finish())) == inventory.front().sha256 ? CarriedPack::cutShort : CarriedPack::none;
}

// The first local program that carries the pack: the own program, then the kept older
// programs, newest first.
std::optional<Text> localPackSource(const HdSources& s, std::uint64_t packSize) {
    std::vector<Text> candidates;
    if (!s.ownProgram.empty()) candidates.push_back(s.ownProgram);
    for (const char16_t* name : kHdKeptPrograms) candidates.push_back(joinPath(s.dataFolder, name));
    for (const Text& program : candidates) {
        switch (carriedPack(s, program, packSize)) {
            case CarriedPack::none: continue;
            case CarriedPack::whole: return program;
            case CarriedPack::cutShort: fail(u"HD-Paket beschädigt.");
        }
    }
    return std::nullopt;
}

// The order is the order of preference: the folder the user chose, the profile's source, the
// shared HD folder, then the game folders of profiles whose names begin with "RF-". Listing
// failures just leave the last group out.
std::vector<Text> reuseFolders(const HdSources& s, const Profile& record) {
    std::vector<Text> folders;
    if (!s.localHdFolder.empty()) folders.push_back(s.localHdFolder);
    if (!record.source.empty()) folders.push_back(record.source);
    folders.push_back(joinPath(s.dataFolder, u"HD-1.0.20"));
    const Text profiles = joinPath(s.dataFolder, u"Profile");
    if (auto entries = s.files.list(profiles)) {
        for (const FolderEntry& e : *entries) {
            if (!e.isFolder() || e.isReparsePoint() || e.name.rfind(u"RF-", 0) != 0) continue;
            const Text game = joinPath(joinPath(profiles, e.name), u"Spiel");
            if (s.files.attributes(game).isFolder()) folders.push_back(game);
        }
    }
    return folders;
}

Text cacheFolderOf(const HdSources& s) { return joinPath(s.dataFolder, u"HD-Cache"); }

// The cache is read and written only while its path passes the path rules: a cache folder
// that is a link or a junction would let the installation read pieces from, and write
// pieces into, a place nobody chose. Refused, the installation goes on without it.
bool cacheUsable(const HdSources& s) {
    try {
        checkSafePath(s.files, cacheFolderOf(s));
        return true;
    } catch (const Failure&) {
        return false;
    }
}

// Temporary cache files of a download that was cut short (a crash, a kill) are ours and
// useless: they go before the cache is used again.
void removeLeftCacheTemps(const HdSources& s) {
    if (!cacheUsable(s)) return;
    const Text cache = cacheFolderOf(s);
    const std::optional<std::vector<FolderEntry>> entries = s.files.list(cache);
    if (!entries) return;
    for (const FolderEntry& e : *entries)
        if (!e.isFolder() && !e.isReparsePoint() && isHdCacheTempName(e.name)) s.files.deleteFile(joinPath(cache, e.name));
}

bool fromCache(const HdSources& s, const HdRecord& r, TextView target) {
    if (!cacheUsable(s)) return false;
    const Text cached = joinPath(cacheFolderOf(s), hdCacheName(r.sha256));
    // Through the seam, which never reads a link: a cache file that is anything but a
    // plain file of exactly the stored size is no source.
    std::string stored;
    const ReadStatus status =
        s.files.readFile(cached, r.stored, [&](std::string_view piece) { stored.append(piece); });
    if (status != ReadStatus::ok || stored.size() != r.stored) return false;
    std::string file;
    if (!inflateHdEntryInto(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size(), r.size, file))
        return false;
    if (!s.files.writeNewFile(target, file)) return false;
    return verifiedOrRemoved(s.files, target, r);
}

bool fromReuseFolder(const HdSources& s, const std::vector<Text>& folders, const HdRecord& r, TextView target) {
    for (const Text& folder : folders) {
        const Text candidate = joinPath(folder, r.path);
        const std::optional<std::uint64_t> size = regularFileSize(s.files, candidate);
        if (!size || *size != r.size) continue;
        try {
            // The candidate is hashed before the copy and the target after it, since the source
            // belongs to another folder and may change in between. A bad candidate leads to the
            // next folder, but a failed copy ends the installation.
            if (fileSha256(candidate) != r.sha256) continue;
        } catch (const Failure&) {
            continue;
        }
        require(s.files.copyFile(candidate, target), u"HD-Datei nicht kopierbar: " + r.path);
        requireSha256(target, r.sha256);
        return true;
    }
    return false;
}

// The entry goes to the cache only after its file passed the digest: every cache file is
// known good when it appears under its final name. It is written under a temporary name
// first, so a write cut short by a crash never sits under the final one.
void storeInCache(const HdSources& s, const HdRecord& r, const std::uint8_t* slice, std::size_t length) {
    if (!cacheUsable(s)) return;
    const Text cache = cacheFolderOf(s);
    require(createFolders(s.files, cache), u"HD-Zwischenspeicher nicht beschreibbar.");
    const Text final = joinPath(cache, hdCacheName(r.sha256));
    const Text temp = joinPath(cache, hdCacheTempName(r.sha256, s.files.processId(), s.files.tickCount()));
    require(s.files.writeNewFile(temp, std::string(reinterpret_cast<const char*>(slice), length)),
            u"HD-Zwischenspeicher nicht beschreibbar.");
    if (!MoveFileExW(wide(temp).c_str(), wide(final).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        s.files.deleteFile(temp);
        fail(u"HD-Zwischenspeicher nicht beschreibbar.");
    }
}

void installWithoutLocalPack(const HdSources& s, TextView game, const Profile& record, const HdPackSizes& sizes) {
    const auto& inventory = hdInventory();
    removeLeftCacheTemps(s);
    const std::vector<Text> folders = reuseFolders(s, record);
    const HdProgressPlan plan = hdProgressPlan(s.progress ? s.progress->load() : 0);
    std::uint64_t p = 8, downloadTotal = 0;
    std::vector<HdMissing> list;
    for (std::size_t k = 0; k < inventory.size(); ++k) {
        const HdRecord& r = inventory[k];
        setProgress(s, hdWalkProgress(plan, k + 1, inventory.size()));
        const Text target = joinPath(game, r.path);
        checkSafePath(target);
        makeParents(s.files, target);
        const HdResourceFile* res = hdResourceFor(r.path);
        const FileAttributes existing = s.files.attributes(target);
        if (!existing.missing()) {
            // A user's own picture at an inventory path is theirs; anything else in the way
            // is a conflict the user has to see.
            require(isHdImagePath(r.path) && existing.isFile() && !(existing.bits & kAttrReparsePoint),
                    u"Dateikonflikt im Profil: " + r.path);
            if (!res) p += r.stored;
            continue;
        }
        if (res) {
            installHdResource(s, *res, target);
            continue;
        }
        if (!fromCache(s, r, target) && !fromReuseFolder(s, folders, r, target)) {
            list.push_back({k, p, r.stored});
            downloadTotal += r.stored;
        }
        p += r.stored;
    }
    require(p == sizes.remotePack, u"Unbekannter HD-Paketstand.");

    std::uint64_t downloaded = 0;
    for (const HdGroup& g : hdDownloadGroups(list)) {
        require(static_cast<bool>(s.range), u"HD-Download nicht verfügbar.");
        require(g.offset + g.total <= 0xFFFFFFFFull, u"Unbekannter HD-Paketstand.");
        std::vector<std::uint8_t> bytes;
        try {
            DownloadFlag busy(hdFileDownloadInProgress);
            bytes = s.range(static_cast<std::uint32_t>(g.offset), static_cast<std::uint32_t>(g.total));
        } catch (...) {
            fail(kDownloadFailed);
        }
        require(bytes.size() == g.total, u"HD-Download unvollständig.");
        std::size_t at = 0;
        std::string file;
        for (std::size_t i = g.first; i < g.first + g.count; ++i) {
            const HdRecord& r = inventory[list[i].record];
            const Text target = joinPath(game, r.path);
            const std::uint8_t* slice = bytes.data() + at;
            at += r.stored;
            require(inflateHdEntryInto(slice, r.stored, r.size, file), u"HD-Prüfsumme ungültig: " + r.path);
            writeTarget(s.files, target, file);
            require(verifiedOrRemoved(s.files, target, r), u"HD-Prüfsumme ungültig: " + r.path);
            storeInCache(s, r, slice, r.stored);
        }
        downloaded += g.total;
        setProgress(s, hdDownloadProgress(plan, downloaded, downloadTotal));
    }
}

}  // namespace

// Only a module loaded here is freed again; the handle of the running program is borrowed. The
// bytes are copied into the string before FreeLibrary, since the resource memory goes away with
// the module.
std::optional<std::string> programResource(TextView module, int id) {
    HMODULE m = nullptr;
    bool loaded = false;
    if (module.empty()) {
        m = GetModuleHandleW(nullptr);
    } else {
        m = LoadLibraryExW(wide(module).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        loaded = m != nullptr;
    }
    if (!m) return std::nullopt;
    std::optional<std::string> out;
    HRSRC res = FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL data = res ? LoadResource(m, res) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (bytes) out = std::string(static_cast<const char*>(bytes), SizeofResource(m, res));
    if (loaded) FreeLibrary(m);
    return out;
}

HdSources launcherHdSources(const ProfileSpace& space, TextView localHdFolder) {
    wchar_t own[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, own, MAX_PATH + 1);
    // A path too long for the buffer is cut off and reported as MAX_PATH + 1 characters, and a
    // failure as 0. Both give an empty name, which makes localPackSource skip the own program.
    HdSources s{space.files, space.dataFolder, n > 0 && n <= MAX_PATH ? fromWide(own) : Text(), Text(localHdFolder),
                space.progress, {}, {}};
    s.resource = [](int id) { return programResource(u"", id); };
    s.range = [](std::uint32_t offset, std::uint32_t length) { return updates::baseRange(offset, length); };
    return s;
}

void installHdBase(const HdSources& s, TextView game, Profile& record) {
    normalizeGlCfg(s.files, game, false);
    const HdPackSizes sizes = hdPackSizes(hdInventory());
    if (const std::optional<Text> source = localPackSource(s, sizes.localPack))
        installFromLocalPack(s, game, *source, sizes.localPack);
    else
        installWithoutLocalPack(s, game, record, sizes);

    const HdResourceFile* shim = hdResourceFor(u"D3D_Dll.dll");
    require(shim != nullptr, u"HD-Inventar unvollständig.");
    record.hdVersion = u"1.0.20";
    record.hdDigest = shim->sha256;
    const Text ini = joinPath(game, u"R3HD.ini");
    // A file whose attributes cannot be read is neither there nor absent: the profile would
    // get no display settings while the installation reported success.
    const FileAttributes present = s.files.attributes(ini);
    require(present.ok || present.missing(), u"Datei nicht lesbar: " + ini);
    if (present.missing())
        require(s.files.writeNewFile(ini, hdDisplayIni(effectiveDisplayMode(record.displayMode))), u"Neue Datei nicht anlegbar: " + ini);
}

std::function<void(Profile&, TextView)> hdBaseStep(const ProfileSpace& space, Text localHdFolder) {
    // The space is captured by reference and must outlive the returned function, while the folder
    // is copied. The sources are built anew at each call.
    return [&space, localHdFolder](Profile& p, TextView game) {
        installHdBase(launcherHdSources(space, localHdFolder), game, p);
    };
}

}  // namespace launcher
