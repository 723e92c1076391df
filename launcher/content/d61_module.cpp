#include "launcher/content/d61_module.h"

#include "launcher/base/name_case.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/balancing05.h"
#include "launcher/content/d61_banners.h"
#include "launcher/content/fxp_patch.h"
#include "launcher/content/zip_member.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_check.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace launcher {
namespace d61 {

namespace {

constexpr std::uint64_t kMaxProgram = 134217728;
constexpr std::size_t kFxpExeLines = 120;
constexpr char16_t kPackageBroken[] = u"Unpassendes oder beschädigtes Mod-Paket.";
constexpr char16_t kUnknownState[] = u"Unbekannter D6.1-Stand. Bei kombinierten Profilen im Vereinsheim prüfen.";
constexpr char16_t kFolderFailed[] = u"Arbeitsordner konnte nicht erstellt werden.";
// Largest file a read-back proves (as the profile's file check).
constexpr std::uint64_t kMaxProvedFile = 1ull << 32;
// Files whose reads go through one batch of the seam. Under Wine a small file's open and
// close cost as much as its bytes, and the real seam reads a batch on several threads; the
// results are judged file by file in list order, so progress and the first failure in
// table order stay what they were with one read after the other.
constexpr std::size_t kProofChunk = 64;

}  // namespace

const Tables& builtInTables() {
    static const Tables tables = [] {
        Tables t;
        t.rawArchive = inputFact("raw_archive");
        t.bannerProgram = inputFact("banner_program");
        t.data = dataTable();
        t.banners = bannerTable();
        t.byteEdits = byteEdits();
        t.landDeut = landDeutEdits();
        t.program = programFacts();
        t.r1 = referenceDigest(kRefD61Exe);
        return t;
    }();
    return tables;
}

std::vector<Text> bannerDigestNames() {
    std::vector<Text> names;
    names.reserve(477);
    for (unsigned i = 1; i <= 440; ++i) names.push_back(u"kom" + decimal(i) + u".bmp");
    names.push_back(u"kom999.bmp");
    for (unsigned i = 1; i <= 36; ++i) names.push_back(u"Bande" + Text(i < 10 ? u"0" : u"") + decimal(i) + u".bmp");
    return names;
}

Text bannerSourceOf(TextView chosen) {
    return sameNameIgnoringCase(leafOf(chosen), u"kom1.bmp") ? parentOf(chosen) : Text(chosen);
}

namespace {

std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }

Text checksumMessage(TextView path) {
    return u"Prüfsumme stimmt nicht: " + leafOf(path) + u"\nBitte ein neues Profil aus einer sauberen Installation anlegen.";
}

Text unreadableMessage(TextView path) { return u"Datei nicht lesbar: " + Text(path); }

// Proves `count` files in chunks. For each file in list order `check(k)` runs its path
// check (throwing its message) and names it; the chunk's files are then read through one
// batch and `take(k, path, digest)` judges each in list order. A path check that fails
// ends the chunk there: the files before it are judged first, so the first failing file in
// list order is the one whose message is thrown.
void proveFiles(FileSeam& files, std::size_t count, const std::function<Text(std::size_t)>& check,
                const std::function<void(std::size_t, const Text&, const FileDigest&)>& take) {
    for (std::size_t start = 0; start < count; start += kProofChunk) {
        const std::size_t end = std::min(count, start + kProofChunk);
        std::vector<Text> paths;
        paths.reserve(end - start);
        std::exception_ptr unsafe;
        for (std::size_t k = start; k < end && !unsafe; ++k) {
            try {
                paths.push_back(check(k));
            } catch (const Failure&) {
                unsafe = std::current_exception();
            }
        }
        const std::vector<FileDigest> digests = files.hashFiles(paths, kMaxProvedFile);
        require(digests.size() == paths.size(), unreadableMessage(paths.empty() ? Text() : paths.front()));
        for (std::size_t i = 0; i < paths.size(); ++i) take(start + i, paths[i], digests[i]);
        if (unsafe) std::rethrow_exception(unsafe);
    }
}

// A proof of a file against its expected SHA-256 (64 hex digits): unreadable, else the
// checksum message.
void requireDigest(const Text& path, const FileDigest& d, std::string_view expected) {
    require(d.status == ReadStatus::ok, unreadableMessage(path));
    require(d.sha256 == expected, checksumMessage(path));
}

// The whole regular file, at most `limit` bytes; nullopt for anything else.
std::optional<Bytes> readWhole(FileSeam& files, TextView path, std::uint64_t limit) {
    Bytes out;
    const ReadStatus status = files.readFile(path, limit, [&](std::string_view piece) {
        out.insert(out.end(), piece.begin(), piece.end());
    });
    if (status != ReadStatus::ok) return std::nullopt;
    return out;
}

// A regular file of exactly `size` bytes (after the path check, the part of it below
// `checkedFolder` when one is given), else the exact read's message.
Bytes readExact(FileSeam& files, TextView path, std::uint64_t size, TextView checkedFolder = {}) {
    const Text message = u"Falsche Dateigröße oder Lesefehler: " + Text(path);
    try {
        if (checkedFolder.empty())
            checkSafePath(files, path);
        else
            checkSafeFileToReadBelow(files, checkedFolder, path);
    } catch (const Failure&) {
        fail(message);
    }
    std::optional<Bytes> bytes = readWhole(files, path, size);
    require(bytes && bytes->size() == size, message);
    return std::move(*bytes);
}

void writeNew(FileSeam& files, TextView path, const Bytes& bytes) {
    require(files.writeNewFile(path, asString(bytes)), u"Neue Datei nicht anlegbar: " + Text(path));
}

// Creates `path` with `bytes`; an existing entry must be a plain file that can be deleted.
// The creation, which never replaces anything, is tried first: in a new profile's folder
// nearly nothing is in the way, and each question more costs as much as the write.
void writeReplacing(FileSeam& files, TextView path, const Bytes& bytes) {
    constexpr char16_t kLocked[] = u"Datei im neuen Profil gesperrt.";
    const std::string data = asString(bytes);
    if (files.writeNewFile(path, data)) return;
    const FileAttributes at = files.attributes(path);
    require(!at.missing(), u"Neue Datei nicht anlegbar: " + Text(path));
    // A folder, a link or a file that stays would make the new profile differ from what
    // was checked.
    require(at.isFile() && files.linkState(path) == LinkState::none && files.deleteFile(path), kLocked);
    require(files.writeNewFile(path, data), u"Neue Datei nicht anlegbar: " + Text(path));
}

// The same without the check: a file that cannot be deleted surfaces from the creation.
void writeReplacingQuietly(FileSeam& files, TextView path, const Bytes& bytes) {
    if (!files.attributes(path).missing()) files.deleteFile(path);
    writeNew(files, path, bytes);
}

// Folders of a walk whose path check is done: each is checked (whole) once, the files in
// it then only lexically and by the operation that opens them (reads and creations never
// go through a link).
class CheckedFolders {
public:
    explicit CheckedFolders(FileSeam& files) : files_(files) {}
    void check(TextView file) {
        const Text parent = parentOf(file);
        if (std::find(done_.begin(), done_.end(), parent) == done_.end()) {
            checkSafePath(files_, parent);
            done_.push_back(parent);
        }
        checkSafeFileToReadBelow(files_, parent, file);
    }

private:
    FileSeam& files_;
    std::vector<Text> done_;
};

Text backslashed(TextView rel) {
    Text out(rel);
    for (char16_t& c : out)
        if (c == u'/') c = u'\\';
    return out;
}

std::string hexDigest(const Bytes& b) { return sha256Hex(b.empty() ? "" : static_cast<const void*>(b.data()), b.size()); }

// The program's "$Exe" byte lines of FXP 1.50 from one option set to another.
void moveFxp(Bytes& program, const fxp::ScriptSource& script, std::uint32_t from, std::uint32_t to) {
    require(static_cast<bool>(script), kProgramMismatch);
    const std::string text = script(false);
    std::string data = asString(program);
    fxp::applyByteSection(data, fxp::section(text, "$Exe = @{"), from, to, kFxpExeLines);
    program.assign(data.begin(), data.end());
}

bool hasBmpExtension(TextView name) { return name.size() > 4 && foldedName(name).ends_with(u".BMP"); }

}  // namespace

}  // namespace d61

using namespace d61;

Bytes openModulePackage(const Bytes& archive, const modules::SignatureCheck& verify, std::int64_t now,
                        const Tables& tables) {
    const ZipMemberRule rule{"Bundesliga.r3mod", modules::kMinPackageSize, modules::kMaxPackageSize};
    const Bytes package = storedZipMember(archive.data(), archive.size(), rule, kPackageBroken);
    require(package.size() >= modules::kMinPackageSize && package.size() <= modules::kMaxPackageSize, kPackageBroken);
    const Bytes signature(package.begin(), package.begin() + modules::kPackageSignatureSize);
    const std::string body(package.begin() + modules::kPackageSignatureSize, package.end());
    require(verify(body, signature), u"Signatur ungültig");

    ByteCursor c(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    auto u32 = [&] {
        require(c.remaining() >= 4, kPackageBroken);
        return readU32(c);
    };
    auto str = [&] {
        try {
            return readString(c);
        } catch (const Failure&) {
            fail(kPackageBroken);
        }
    };
    require(c.remaining() >= 6 && std::memcmp(body.data(), "R3MOD1", 6) == 0, kPackageBroken);
    c.pos = 6;
    require(str() == u"bundesliga", kPackageBroken);
    require(str() == u"0.5.1", kPackageBroken);
    require(str() == u"6.1", kPackageBroken);
    const std::uint32_t expiry = u32();
    require(now < static_cast<std::int64_t>(expiry), u"Update abgelaufen");
    require(u32() == 1, kPackageBroken);
    const std::uint32_t length = u32();
    require(length == tables.moduleDataLength && c.remaining() == length, kPackageBroken);
    return inflateBounded(c.data + c.pos, length, InflateFormat::zlib, tables.moduleDataLimit);
}

void importBanners(FileSeam& files, TextView source, TextView game, const Tables& tables) {
    const Text target = joinPath(game, u"Banden");
    checkSafePath(files, target);
    require(createFolders(files, target), kFolderFailed);
    const bool folder = files.attributes(source).isFolder();
    // Every picture is proved as it lies on disk after its write, a chunk at a time: the
    // pictures written since the last proof wait in `written`.
    std::vector<const BlockEntry*> written;
    auto prove = [&] {
        const std::vector<const BlockEntry*> rows = std::move(written);
        written.clear();
        proveFiles(
            files, rows.size(), [&](std::size_t k) { return joinPath(target, rows[k]->name); },
            [&](std::size_t k, const Text& path, const FileDigest& d) { requireDigest(path, d, rows[k]->sha256); });
    };
    auto store = [&](const BlockEntry& row, const Bytes& bytes) {
        require(bytes.size() == row.size, u"Unvollständige RF-Bande.");
        writeReplacing(files, joinPath(target, row.name), bytes);
        written.push_back(&row);
        if (written.size() == kProofChunk) prove();
    };
    try {
        if (folder) {
            checkSafePath(files, source);
            for (const BlockEntry& row : tables.banners)
                store(row, readExact(files, joinPath(source, row.name), row.size, source));
        } else {
            // The program is read once: the bytes proved are the bytes unpacked.
            InputProof proof(tables.bannerProgram);
            std::optional<Bytes> container = readWhole(files, source, tables.bannerProgram.size);
            if (container) proof.update(container->data(), container->size());
            require(container && proof.matches(), kBannerProgramMismatch);
            readBannerContainer(container->data(), container->size(), tables.banners, store);
        }
    } catch (const Failure&) {
        // A picture written before the failure that does not prove fails first, as it did
        // when each picture was proved right after its write.
        prove();
        throw;
    }
    prove();
}

void applyD61(FileSeam& files, TextView game, Profile& record, TextView rawArchive, const Bytes& data,
              const fxp::ScriptSource& fxpScript, const Progress& progress, const Tables& tables) {
    const ProgramFacts& facts = tables.program;
    // 1. The archive, proved whole before anything is changed (it is proved again as it
    // streams into "Data.g4" below).
    checkRawArchive(files, rawArchive, tables.rawArchive);

    // 2. The program as the record says it is, read once.
    const Text program = joinPath(game, u"rasenko3.exe");
    checkSafePath(files, program);
    std::optional<Bytes> read = readWhole(files, program, kMaxProgram);
    require(read && read->size() >= modules::kMinPackageSize, kPackageBroken);
    Bytes bytes = std::move(*read);
    require(fromUtf8(hexDigest(bytes)) == record.exeDigest, checksumMessage(program));

    // 3. FXP's program patches come out first: D6.1's records assume the program without.
    const bool withFxp = record.fxpFlags != 0;
    if (withFxp) {
        require(record.fxpVersion == u"1.50" && validFxpFlags(record.fxpFlags, record.fxpVersion), kProgramMismatch);
        moveFxp(bytes, fxpScript, record.fxpFlags, 0);
    }

    // 4.-9. The records, the byte edits, the checksum, each state proved.
    verifyD61Program(record, bytes, false, facts);
    const bool balancing = record.balancingMask != 0;
    const std::size_t templatesAt = applyProgramRecords(bytes, data, balancing, facts);
    if (!balancing) applyByteEdits(bytes, tables.byteEdits);
    require(facts.checksumOffset != 0, kProgramMismatch);
    storePeImageChecksum(bytes, facts.checksumOffset);
    verifyD61Program(record, bytes, true, facts);

    // 10.-11. FXP back on, the program written and proved as it lies on disk.
    if (withFxp) moveFxp(bytes, fxpScript, 0, record.fxpFlags);
    writeReplacingQuietly(files, program, bytes);
    record.exeDigest = seamFileSha256(files, program);
    requireBytesSha256(bytes, toUtf8(record.exeDigest));
    record.d61 = true;
    record.workshop = true;
    record.lock = 7;

    // 12. The season templates end the module data.
    const std::vector<SeasonTemplate> templates = readSeasonTemplates(data, templatesAt);

    // 13. "Data.g4" is made new, never merged into.
    const Text dataFolder = joinPath(game, u"Data.g4");
    checkSafePath(files, dataFolder);
    require(files.attributes(dataFolder).missing(), u"Data.g4 muss neu angelegt werden.");
    const Text wappen = joinPath(dataFolder, u"Wappen");
    require(createFolders(files, wappen), kFolderFailed);

    // 14. The game's own coats of arms, where the archive brings none of that name.
    const Text ownWappen = joinPath(joinPath(game, u"Data.r3"), u"Wappen");
    checkSafePath(files, ownWappen);
    // A place whose attributes cannot be read is neither there nor missing: skipping it
    // would leave the new profile without the game's own pictures.
    const FileAttributes own = files.attributes(ownWappen);
    require(own.ok || own.missing(), u"Kopieren fehlgeschlagen: " + ownWappen);
    if (own.isFolder()) {
        const auto entries = files.list(ownWappen);
        require(entries.has_value(), u"Kopieren fehlgeschlagen: " + ownWappen);
        for (const FolderEntry& e : *entries) {
            if (e.isFolder() || e.isReparsePoint() || !hasBmpExtension(e.name)) continue;
            const Text from = joinPath(ownWappen, e.name), to = joinPath(wappen, e.name);
            checkSafePathBelow(files, ownWappen, from);
            checkSafePathBelow(files, dataFolder, to);
            const FileAttributes there = files.attributes(to);
            require(there.ok || there.missing(), u"Kopieren fehlgeschlagen: " + to);
            if (there.ok) continue;
            require(files.copyFile(from, to) && files.setAttributes(to, kAttrNormal), u"Kopieren fehlgeschlagen: " + to);
        }
    }

    // 15. The archive's members, one at a time as the archive streams past.
    CheckedFolders checked(files);
    Text made = wappen;
    readRawArchive(files, rawArchive, tables.data, tables.rawArchive, [&](const DataRow& row, const Bytes& member) {
        const Bytes* bytes = &member;
        for (const SeasonTemplate& t : templates)
            if (sameNameIgnoringCase(t.name, row.path)) bytes = &t.bytes;
        Bytes edited;
        if (isLandDeut(row.path)) {
            edited = *bytes;
            editLandDeut(edited, tables.landDeut);
            bytes = &edited;
        }
        const Text to = joinPath(dataFolder, backslashed(row.path));
        const Text parent = parentOf(to);
        if (parent != made && parent != dataFolder) {
            checkSafePathBelow(files, dataFolder, parent);
            if (!files.attributes(parent).isFolder()) require(createFolders(files, parent), kFolderFailed);
            made = parent;
        }
        checked.check(to);
        writeReplacing(files, to, *bytes);
    });

    // 16. Everything as it now lies on disk.
    checkD61Files(files, program, &record, progress, tables);
}

void checkD61Files(FileSeam& files, TextView program, const Profile* record, const Progress& progress,
                   const Tables& tables) {
    checkSafePath(files, program);
    Sha256 hash;
    std::uint64_t size = 0;
    const ReadStatus status = files.readFile(program, kMaxProgram, [&](std::string_view piece) {
        hash.update(piece.data(), piece.size());
        size += piece.size();
    });
    require(status == ReadStatus::ok, kUnknownState);
    const Text digest = fromUtf8(hexOf(hash.finish()));
    if (record) {
        const bool flagged = record->d61 || (!tables.r1.empty() && record->exeDigest == tables.r1);
        // Without Balancing the program lacks the 0x6000 bytes of its appendix.
        const ProgramFacts& f = tables.program;
        const std::uint64_t full = size + (record->balancingMask == 0 ? f.size[1][1] - f.size[1][0] : 0);
        require(flagged && digest == record->exeDigest && f.size[1][1] != 0 && full == f.size[1][1], kUnknownState);
    } else {
        const Text r2 = fromUtf8(tables.program.plainAfter);
        require((!tables.r1.empty() && digest == tables.r1) || (!r2.empty() && digest == r2), kUnknownState);
    }

    const Text dataFolder = joinPath(parentOf(program), u"Data.g4");
    CheckedFolders checked(files);
    const std::size_t n = tables.data.size();
    auto message = [&](std::size_t k) { return u"D6.1 · Datei fehlt oder weicht ab: Data.g4/" + tables.data[k].path; };
    proveFiles(
        files, n,
        [&](std::size_t k) {
            const Text path = joinPath(dataFolder, backslashed(tables.data[k].path));
            try {
                checked.check(path);
            } catch (const Failure&) {
                fail(message(k));
            }
            return path;
        },
        [&](std::size_t k, const Text&, const FileDigest& d) {
            // A folder, a link or a missing file all fail the read.
            require(d.status == ReadStatus::ok && d.sha256 == tables.data[k].sha256, message(k));
            if (progress) progress(static_cast<int>((k + 1) * 100 / n));
        });
}

void checkD61Banners(FileSeam& files, TextView game, const Tables& tables) {
    const Text folder = joinPath(game, u"Banden");
    checkSafePath(files, folder);
    proveFiles(
        files, tables.banners.size(),
        [&](std::size_t k) {
            Text path = joinPath(folder, tables.banners[k].name);
            checkSafeFileToReadBelow(files, folder, path);
            return path;
        },
        [&](std::size_t k, const Text& path, const FileDigest& d) { requireDigest(path, d, tables.banners[k].sha256); });
}

void checkD61Profile(FileSeam& files, const Profile& record, const Progress& progress, const Tables& tables) {
    const Text game = joinPath(record.folder, u"Spiel");
    checkD61Files(files, joinPath(game, u"rasenko3.exe"), &record, progress, tables);
    if (!record.workshop) return;
    const Text list = joinPath(record.folder, u"D61-Banden.sha256");
    checkSafePath(files, list);
    if (files.attributes(list).missing()) {
        checkD61Banners(files, game, tables);
        return;
    }
    const Text folder = joinPath(game, u"Banden");
    checkSafePath(files, folder);
    Text text;
    const std::vector<Text> names = bannerDigestNames();
    proveFiles(
        files, names.size(),
        [&](std::size_t k) {
            Text path = joinPath(folder, names[k]);
            checkSafeFileToReadBelow(files, folder, path);
            return path;
        },
        [&](std::size_t, const Text& path, const FileDigest& d) {
            require(d.status == ReadStatus::ok, unreadableMessage(path));
            text += fromUtf8(d.sha256);
        });
    const Bytes stored = readExact(files, list, 2 * text.size());
    bool same = stored.size() == 2 * text.size();
    for (std::size_t i = 0; same && i < text.size(); ++i)
        same = stored[2 * i] == (text[i] & 0xFF) && stored[2 * i + 1] == (text[i] >> 8);
    require(same, u"Die Banden haben sich seit dem Import geändert.");
}

void checkD61ProgramFile(FileSeam& files, TextView program, const Progress& progress, const Tables& tables) {
    checkD61Files(files, program, nullptr, progress, tables);
    checkD61Banners(files, parentOf(program), tables);
}

}  // namespace launcher
