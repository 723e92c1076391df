/*
 * Puts the loose files of a mod folder into a new copy of a profile, in two stages joined only by
 * the WorkshopPlan. The preview walks the folder, has classifyModFile accept or refuse each file,
 * then hashes every source and any target it would replace. The build copies the source profile
 * into a staged folder, holds each target against the planned digest before replacing it, and
 * hashes each copy after writing it. A refusal in either stage is thrown as German text, so a plan
 * or profile is returned only when every file passed.
 */
#include "launcher/content/workshop.h"

#include "launcher/base/name_case.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/install/path_safety.h"
#include "launcher/install/profile_copy.h"
#include "launcher/profiles/profile_list.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>

namespace launcher {
namespace {

// The first argument must already be folded; the names are folded here, so callers can list them
// in their usual spelling.
bool isAny(TextView folded, std::initializer_list<TextView> names) {
    for (TextView n : names)
        if (folded == foldedName(n)) return true;
    return false;
}

// Extension of the last component with its dot, folded ("" without a dot).
Text foldedExtension(TextView rel) {
    // The leaf is taken first so that a dot in a folder name does not count: "Data.r3/notes" has
    // no extension.
    const Text name = leafOf(rel);
    const std::size_t dot = name.rfind(u'.');
    return dot == Text::npos ? Text() : foldedName(TextView(name).substr(dot));
}

// Returns a view into `rel`, the whole of it when there is no separator. The caller's text must
// outlive the view.
TextView firstComponent(TextView rel) {
    std::size_t end = 0;
    while (end < rel.size() && !isPathSeparator(rel[end])) ++end;
    return rel.substr(0, end);
}

// Empty components are kept: "a//b" gives "a", "" and "b", and an empty path gives one empty
// component. The views point into `rel`.
std::vector<TextView> components(TextView rel) {
    std::vector<TextView> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < rel.size() && !isPathSeparator(rel[end])) ++end;
        out.push_back(rel.substr(start, end - start));
        if (end == rel.size()) return out;
        start = end + 1;
    }
}

// 4 GiB, or 4,294,967,296 bytes, the bound given to readFile for mod files and profile files
// alike. The ull suffix is needed because shifting a 32-bit value by 32 is undefined.
constexpr std::uint64_t kMaxModFile = 1ull << 32;

// SHA-256 of a file read through the seam; none when it cannot be read (or is a link).
// `piece` sees the size of every piece read.
std::optional<Text> digestOf(FileSeam& files, TextView path, const std::function<void(std::size_t)>& piece = {}) {
    Sha256 hash;
    const ReadStatus status = files.readFile(path, kMaxModFile, [&](std::string_view bytes) {
        hash.update(bytes.data(), bytes.size());
        if (piece) piece(bytes.size());
    });
    // Pieces may already have been hashed when a read fails; dropping the result keeps a partial
    // digest from ever being compared.
    if (status != ReadStatus::ok) return std::nullopt;
    return fromUtf8(hexOf(hash.finish()));
}

// For the preview, where an unreadable file ends the job. The build calls digestOf itself, so that
// there an unreadable file simply counts as not matching.
Text digestOrFail(FileSeam& files, TextView path, const std::function<void(std::size_t)>& piece = {}) {
    std::optional<Text> d = digestOf(files, path, piece);
    require(d.has_value(), u"Datei nicht lesbar: " + Text(path));
    return *d;
}

const char16_t kRefusedFile[] =
    u"\n\nNur unterstützte Bilder und Spieldaten mit ihren Spielordnern auswählen. Keine Programme oder Spielstände.";
const char16_t kTargetChanged[] = u"Ziel seit der Vorschau geändert. Bitte erneut prüfen.\n";
const char16_t kSourceChanged[] = u"Mod-Datei fehlt, ist geändert oder nicht lesbar. Bitte erneut prüfen.\n";

// Accepts "C:" as well as "C:" plus a separator. The length is tested before any character is
// indexed.
bool isDriveRoot(TextView folder) {
    return folder.size() <= 3 && folder.size() >= 2 && folder[1] == u':' &&
           (folder.size() == 2 || isPathSeparator(folder[2]));
}

// A file found in the mod folder, before it is hashed.
struct Found {
    Text path;
    Text rel;
    // As the folder listing gave it; used only to reckon the progress total, never to judge the
    // file.
    std::uint64_t size = 0;
};

// The state of one walk, shared by all levels of the recursion, so duplicates are noticed across
// the whole tree.
struct Walk {
    FileSeam& files;
    bool hdOn;
    std::set<Text> seen;   // folded relative paths
    std::vector<Found> found;
};

// Depth first; an empty `relFolder` marks the top level. The first refusal throws, so `found` is
// complete only when the outermost call returns.
void walk(Walk& w, TextView folder, TextView relFolder) {
    auto listed = w.files.list(folder);
    require(listed.has_value(), u"Ordner nicht lesbar: " + Text(folder));
    // Sorted, so that the preview and its "Doppeltes Ziel" name the same file whatever
    // order the file system lists them in.
    std::vector<FolderEntry> entries = std::move(*listed);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& e : entries) {
        const Text path = joinPath(folder, e.name);
        // Runs before the entry is used, so a subfolder's path is checked before it is listed.
        checkSafePathBelow(w.files, folder, path);
        const Text rel = relFolder.empty() ? e.name : joinPath(relFolder, e.name);
        if (e.isFolder()) {
            walk(w, path, rel);
            continue;
        }
        // Without this exception a readme at the top would fail the whole preview, because the
        // classifier refuses single-component paths. One in a subfolder is classified like any
        // other file: "Data/README.txt" is accepted and installed.
        if (relFolder.empty() && isAny(foldedName(e.name), {u"README.txt", u"README.md", u"LIESMICH.txt"})) continue;
        // The classifier would refuse these too with HD off, but only with the general message.
        require(w.hdOn || foldedName(firstComponent(rel)) != foldedName(u"HDAssets"),
                u"HDAssets benötigt ein Profil mit HD-Grafik.");
        // Devices and other objects that are neither file nor folder carry 0x40.
        const bool regular = (e.attributes & (0x40u | kAttrReparsePoint)) == 0;
        require(regular && classifyModFile(rel, w.hdOn), u"Diese Datei kann nicht importiert werden:\n" + rel + kRefusedFile);
        // Folded paths are compared, so two spellings that fold alike count as one target.
        require(w.seen.insert(foldedName(rel)).second, u"Doppeltes Ziel: " + rel);
        w.found.push_back({path, rel, e.size});
    }
}

}  // namespace

// The first folder selects a rule and the extension, or the image or HD check, decides within it.
// "Texte/a.txt" passes, "Texte/a.wav" does not, and an unlisted first folder ends at the final
// false.
bool classifyModFile(TextView rel, bool hdOn) {
    // These forms are answered with false before checkSafeRelativeName is reached, which would
    // throw instead.
    if (rel.empty() || isPathSeparator(rel.front()) || (rel.size() >= 2 && rel[1] == u':')) return false;
    if (std::none_of(rel.begin(), rel.end(), isPathSeparator)) return false;
    checkSafeRelativeName(rel);
    const Text first = foldedName(firstComponent(rel));
    const Text ext = foldedExtension(rel);
    const bool image = isModImageFile(rel);
    if (first == foldedName(u"HDAssets"))
        return hdOn && isHdAssetsFile(rel);
    if (first == foldedName(u"Archives")) return isAny(ext, {u".cpr"});
    // The only folders where .sav is accepted; "saves/x.sav" matches no rule and is refused.
    if (isAny(first, {u"Data", u"Data.r3", u"Data.g1", u"Data.org"}))
        return image || isAny(ext, {u".cpr", u".sav", u".dat", u".txt", u".tex"});
    if (isAny(first, {u"Texte", u"Ansprachen"})) return isAny(ext, {u".txt"});
    if (isAny(first, {u"sounds", u"Fanwaves"})) return isAny(ext, {u".wav"});
    if (isAny(first, {u"portrait", u"Banden", u"Buildingmaps", u"Buttons", u"Cursor", u"Effekte", u"Fonts", u"Palette",
                      u"Res", u"Support.gfx"}))
        return image;
    return false;
}

// Differs from comparing whole strings: there "Data.g1/a" comes before "Data/a", because a dot
// sorts below a slash. By component "Data" is a prefix of "Data.g1" and comes first.
bool workshopPathLess(TextView a, TextView b) {
    const std::vector<TextView> x = components(a), y = components(b);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

Text workshopReport(const WorkshopPlan& plan, bool withDigests) {
    Text out;
    for (const WorkshopEntry& e : plan.entries) {
        // The empty digest is tested first, since it means there was no target. Each label is
        // padded to 12 characters so that the paths line up.
        out += e.targetDigest.empty()                ? u"Neu         "
               : e.targetDigest == e.sourceDigest ? u"Identisch   "
                                                  : u"Ersetzt     ";
        out += e.rel + u"\r\n";
        if (withDigests) out += u"    SHA-256   " + e.sourceDigest + u"\r\n";
    }
    return out;
}

Text workshopProtocol(const WorkshopPlan& plan, TextView newName, TextView sourceName, TextView sourceFolderName,
                      bool copySaves) {
    Text out = u"RASENKO 3 HD – Mod-Werkstatt\r\nProfil   " + Text(newName);
    out += u"\r\nKopie von   " + Text(sourceName) + u" (" + Text(sourceFolderName) + u")";
    out += u"\r\nSpielstände kopiert   " + Text(copySaves ? u"Ja" : u"Nein");
    out += u"\r\n\r\n";
    out += plan.entries.empty() ? Text(u"Kein Paket eingespielt.\r\n") : workshopReport(plan, true);
    return out;
}

WorkshopPlan prepareWorkshopPlan(const ProfileSpace& space, const Profile& profile, TextView folderText) {
    FileSeam& files = space.files;
    // Comes before the return for an empty folder text, so a plain copy has its profile checked as
    // well.
    space.checkFiles(files, profile);
    WorkshopPlan plan;
    if (folderText.empty()) return plan;
    const Text folder = withoutTrailingSeparators(folderText);
    checkSafePath(files, folder);
    require(!isDriveRoot(folder) && files.attributes(folder).isFolder(), u"Bitte den entpackten Mod-Ordner auswählen.");
    plan.folder = folder;

    Walk w{files, profile.hdMode, {}, {}};
    // The whole tree is classified before anything is hashed, so a forbidden file is reported
    // without the long reading first.
    walk(w, folder, u"");
    require(!w.found.empty(), u"Im Mod-Ordner wurden keine Spieldateien gefunden.");

    const Text game = joinPath(profile.folder, u"Spiel");
    checkSafePath(files, game);
    // Hashing is what takes time (a mod of large sound files, the replaced targets): the
    // progress follows the bytes read, reckoned as each source once more for its target.
    std::uint64_t total = 0, done = 0;
    // Sources of 10 and 30 MB give a total of 80 MB. New files have no target to read, so the bar
    // may stop short, and larger targets may overshoot, which the min below caps at 99.
    for (const Found& f : w.found) total += 2 * f.size;
    const auto read = [&](std::size_t bytes) {
        done += bytes;
        space.setProgress(static_cast<int>(99 * std::min(done, total) / (total == 0 ? 1 : total)));
    };
    for (const Found& f : w.found) {
        const Text target = joinPath(game, f.rel);
        checkSafePathBelow(files, game, target);
        WorkshopEntry entry{f.rel, Text(), digestOrFail(files, f.path, read)};
        const FileAttributes at = files.attributes(target);
        // A missing target is the normal case of a new file and leaves its digest empty.
        // Attributes that could not be read are a failure and must not pass for that.
        if (!at.missing()) {
            require(at.ok, u"Datei nicht lesbar: " + target);
            require(at.isFile(), u"Ordner am Dateiziel: " + f.rel);
            entry.targetDigest = digestOrFail(files, target, read);
            // New files raise neither counter; created() derives them. Five entries with two
            // replaced and one identical leave two created.
            ++(entry.targetDigest == entry.sourceDigest ? plan.identical : plan.replaced);
        }
        plan.entries.push_back(std::move(entry));
    }
    space.setProgress(100);
    std::sort(plan.entries.begin(), plan.entries.end(),
              [](const WorkshopEntry& a, const WorkshopEntry& b) { return workshopPathLess(a.rel, b.rel); });
    return plan;
}

Profile buildWorkshopProfile(const ProfileSpace& space, const Profile& source, const WorkshopPlan& plan,
                             TextView name, bool copySaves) {
    Profile record = source;
    record.name = Text(name);
    record.workshop = true;
    return createProfile(space, record, [&](Profile& work) {
        FileSeam& files = space.files;
        // Time may have passed since the preview, so the source is checked again right before it
        // is copied.
        space.checkFiles(files, source);
        const Text staging = work.folder;
        const Text game = joinPath(staging, u"Spiel");
        checkSafePath(files, game);
        require(files.createFolder(game), u"Arbeitsordner konnte nicht erstellt werden.");
        copyProfileContent(files, work, source, game, copySaves, space.progress);
        space.setProgress(83);

        const std::size_t n = plan.entries.size();
        for (std::size_t k = 0; k < n; ++k) {
            const WorkshopEntry& e = plan.entries[k];
            const Text src = joinPath(plan.folder, e.rel), dst = joinPath(game, e.rel);
            checkSafePath(files, src);
            checkSafePath(files, dst);
            // The staged copy holds the profile's files as they are now: the same targets
            // as at the preview, or the preview no longer describes what would be replaced.
            bool same = classifyModFile(e.rel, work.hdMode);
            const FileAttributes at = files.attributes(dst);
            if (same && e.targetDigest.empty()) same = at.missing();
            else if (same) same = at.isFile() && digestOf(files, dst) == std::optional<Text>(e.targetDigest);
            require(same, kTargetChanged + e.rel);

            // A new file may belong in a subfolder the profile does not have yet.
            require(createFolders(files, parentOf(dst)), u"Arbeitsordner konnte nicht erstellt werden.");
            if (!e.targetDigest.empty()) require(files.deleteFile(dst), u"Kopieren fehlgeschlagen: " + dst);
            // The copy is proved, not the source: a mod file changed after the preview is
            // caught in the bytes that really went into the profile.
            require(files.copyFile(src, dst) && digestOf(files, dst) == std::optional<Text>(e.sourceDigest),
                    kSourceChanged + e.rel);
            // Done last, so the file ends with normal attributes whatever the copy brought along,
            // such as read-only.
            require(files.setAttributes(dst, kAttrNormal), u"Kopieren fehlgeschlagen: " + dst);
            // Runs from 83 to 97: with four entries the steps are 86, 90, 93 and 97.
            space.setProgress(static_cast<int>(83 + 14 * (k + 1) / n));
        }

        const Text text = workshopProtocol(plan, name, source.name, profileFolderName(source), copySaves);
        require(text.size() < (std::size_t{1} << 31), u"Protokoll zu groß.");
        // A copy of a workshop profile keeps the report it was made from.
        const Text report = joinPath(staging, u"Werkstatt.txt"), base = joinPath(staging, u"Werkstatt-Basis.txt");
        checkSafePath(files, report);
        checkSafePath(files, base);
        const FileAttributes earlier = files.attributes(report);
        if (!earlier.missing()) {
            require(earlier.isFile(), u"Mod-Informationen nicht kopierbar.");
            const FileAttributes older = files.attributes(base);
            // Only one earlier report is kept. If the copy already has both files, the older base
            // is deleted and the previous report takes its name.
            if (!older.missing()) require(older.isFile() && files.deleteFile(base), u"Mod-Informationen nicht kopierbar.");
            require(files.move(report, base), u"Mod-Informationen nicht kopierbar.");
        }
        // Must follow the move, or the earlier report would be overwritten before it was kept.
        files.writeTextAtomic(report, text);
        space.setProgress(98);
    });
}

}  // namespace launcher
