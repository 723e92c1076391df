/*
 * Turns the HD part of a package into a list of entries and runs such a list over a game folder
 * that it reaches only through the callbacks of HdFolder. The readers check paths, digests and
 * sizes as they consume the cursor and throw on the first bad one, so an apply function gets a
 * complete list or none. The apply functions compare SHA-256 digests to tell whether a file is
 * current, replaceable or the user's own. The shim's digest travels through the loop in hdDigest
 * and goes back to the caller with the kept files. Checking for bytes after the last entry is left
 * to the caller.
 */
#include "launcher/content/hd_package.h"

#include "launcher/base/name_case.h"
#include "launcher/base/numbers.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/hd_assets_names.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/content/mod_package.h"
#include "launcher/install/path_safety.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace launcher::modules {

const char16_t kOwnHdTable[] = u"Eigene HD-Tabelle gefunden. Bitte die Zuordnung prüfen.";
const char16_t kOwnOrOther[] =
    u"Eigene oder abweichende Datei gefunden. Update gestoppt, bisheriges Profil unverändert.\n";

namespace {

// Comparisons with this name are exact, case included. hdPackagePath refuses "d3d_dll.dll" because
// it has no HDAssets folder in front, so an entry read from a package cannot name the shim in a
// spelling that isShim misses.
const Text kShim = u"D3D_Dll.dll";

std::uint32_t u32(ByteCursor& c) {
    require(c.remaining() >= 4, kPackageBroken);
    return readU32(c);
}
Text str(ByteCursor& c) {
    try {
        return readString(c);
    } catch (const Failure&) {
        fail(kPackageBroken);
    }
}
// Digests are later compared as plain text, so a malformed one is refused here instead of just
// failing to match.
Text sha(ByteCursor& c) {
    Text s = str(c);
    require(isSha256Text(s), kPackageBroken);
    return s;
}

// The length test comes first because the subtraction is unsigned: a tail of 4 against a name of 2
// would wrap to a huge start index.
bool endsWithFolded(TextView name, TextView tail) {
    if (name.size() < tail.size()) return false;
    return sameNameIgnoringCase(name.substr(name.size() - tail.size()), tail);
}

bool isTable(TextView path) { return endsWithFolded(path, u".tsv"); }

bool isShim(TextView path) { return path == kShim; }

// Paths are unique ignoring case, and the sizes of one package stay within the total.
struct PathBook {
    std::set<Text> seen;
    std::uint64_t total = 0;
    void add(const Text& path, std::uint32_t size) {
        require(seen.insert(foldedName(path)).second, kPackageBroken);
        require(size >= 1 && size <= kMaxHdFileSize, kPackageBroken);
        // The sum is tested after each entry: sixteen files of the full 134217728 bytes reach
        // exactly 2147483648 and pass, and a seventeenth of one byte is refused.
        total += size;
        require(total <= kMaxHdPackageTotal, kPackageBroken);
    }
};

// The 1.0.20 digest of every inventory path, by folded name: a file still at its base
// state was never touched by the user and may always be replaced.
const std::unordered_map<Text, Text>& baseDigests() {
    static const std::unordered_map<Text, Text> map = [] {
        std::unordered_map<Text, Text> m;
        for (const HdRecord& r : hdInventory()) m.emplace(foldedName(r.path), r.sha256);
        // Assigned with [] so that a resource file's digest wins over the inventory's for the same
        // path; emplace would keep the earlier one.
        for (const HdResourceFile& r : hdResourceFiles()) m[foldedName(r.path)] = r.sha256;
        return m;
    }();
    return map;
}

// A path that is in neither table is never at its base state, so the caller treats such a file as
// the user's unless its digest is accepted otherwise.
bool atBaseState(const Text& path, const Text& digest) {
    const auto& m = baseDigests();
    const auto it = m.find(foldedName(path));
    return it != m.end() && it->second == digest;
}

void progressOf(const HdFolder& f, std::size_t i, std::size_t n) {
    // Multiplied before dividing, so integer division keeps the steps: four files report 88, 91,
    // 94 and 97, which fits between the 85 and 98 that applyHdPackage sets around the run.
    if (f.progress && n > 0) f.progress(static_cast<int>(85 + (i + 1) * 12 / n));
}

Bytes fromResource(const HdFolder& f, int id) {
    std::optional<Bytes> b = f.resource ? f.resource(id) : std::nullopt;
    require(b.has_value(), kPackageBroken);
    return std::move(*b);
}

Bytes fromArchive(const HdFolder& f, const HdPlanEntry& e) {
    // Entries from builtInHdPlan leave these numbers at 0, so one that finds no matching resource
    // ends here instead of starting a request.
    require(e.archive != 0 && e.stored != 0 && e.size != 0 && f.part, kPackageBroken);
    // A failed request keeps its own message (the connection); a short one is the package's.
    const Bytes raw = f.part(e.archive, e.offset, e.stored);
    require(raw.size() == e.stored, kPackageBroken);
    try {
        // The range holds bare deflate data, while inline packages carry a zlib stream. The
        // indexed size bounds the output, and the check below also refuses a stream that ends
        // early.
        Bytes out = inflateBounded(raw.data(), raw.size(), InflateFormat::raw, e.size);
        require(out.size() == e.size, kPackageBroken);
        return out;
    } catch (const Failure&) {
        fail(kPackageBroken);
    }
}

}  // namespace

Text hdPackagePath(TextView raw) {
    Text p(raw);
    std::replace(p.begin(), p.end(), u'/', u'\\');
    if (p == kShim) return p;
    // A leading separator (position 0) and a bare "HDAssets" without one are both refused. Slashes
    // were turned before this, so either style meets the same checks.
    const std::size_t first = p.find(u'\\');
    require(first != Text::npos && first > 0 && sameNameIgnoringCase(TextView(p).substr(0, first), u"HDAssets"),
            kPackageBroken);
    try {
        checkSafeRelativeName(p);
    } catch (const Failure&) {
        fail(kPackageBroken);
    }
    require(isHdAssetsFile(p), kPackageBroken);
    return p;
}

std::vector<HdPlanEntry> readHdIndex(ByteCursor& c, std::uint32_t count) {
    require(count >= 1 && count <= kMaxHdEntries, kPackageBroken);
    std::vector<HdPlanEntry> plan;
    PathBook book;
    bool hasShim = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        HdPlanEntry e;
        e.path = hdPackagePath(str(c));
        e.sha = sha(c);
        e.archive = u32(c);
        e.offset = u32(c);
        e.stored = u32(c);
        e.size = u32(c);
        require(e.archive > 0 && e.offset >= 30, kPackageBroken);
        require(e.stored >= 1 && e.stored <= kMaxHdFileSize, kPackageBroken);
        // Widened to 64 bits before adding: offset 4294967290 with 10 stored bytes would wrap to 4
        // in 32 bits and look valid.
        require(std::uint64_t(e.offset) + e.stored <= 0xFFFFFFFFull, kPackageBroken);
        book.add(e.path, e.size);
        const std::uint32_t n = u32(c);
        require(n <= kMaxHdAccepted, kPackageBroken);
        for (std::uint32_t k = 0; k < n; ++k) e.accepted.push_back(sha(c));
        hasShim = hasShim || isShim(e.path);
        plan.push_back(std::move(e));
    }
    // applyHdPlan compares the shim on disk with the record only when it meets the shim's entry,
    // so an index without one would skip that comparison.
    require(hasShim, kPackageBroken);
    return plan;
}

std::vector<HdInlineEntry> readHdInline(ByteCursor& c, std::uint32_t count) {
    require(count >= 1 && count <= kMaxHdEntries, kPackageBroken);
    std::vector<HdInlineEntry> entries;
    PathBook book;
    for (std::uint32_t i = 0; i < count; ++i) {
        HdInlineEntry e;
        e.path = hdPackagePath(str(c));
        e.oldSha = str(c);
        require(e.oldSha == u"-" || isSha256Text(e.oldSha), kPackageBroken);
        e.newSha = sha(c);
        e.size = u32(c);
        book.add(e.path, e.size);
        const std::uint32_t n = u32(c);
        // The length is held against the bytes that are left before readBytes runs, so a false
        // length is refused without reading.
        require(n >= 1 && n <= kMaxHdFileSize && n <= c.remaining(), kPackageBroken);
        e.data = readBytes(c, n);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<HdPlanEntry> builtInHdPlan() {
    std::vector<HdPlanEntry> plan;
    for (const HdResourceFile& r : hdResourceFiles()) {
        HdPlanEntry e;
        e.path = r.path;
        // The accepted list stays empty, so apart from the shim an existing file with another
        // digest is replaced only when it is at its base state.
        e.sha = r.sha256;
        plan.push_back(std::move(e));
    }
    return plan;
}

// Each entry ends in one of four ways: a missing file is written, a current one skipped, an
// accepted or base one replaced, and a foreign one kept, or the run stops if it is a table. A
// throw part way leaves the earlier writes in the folder, so it has to be a staged copy.
HdApplied applyHdPlan(const std::vector<HdPlanEntry>& plan, const HdFolder& f, TextView hdDigest) {
    HdApplied out;
    out.hdDigest = Text(hdDigest);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const HdPlanEntry& e = plan[i];
        const std::optional<Text> existing = f.digestOf(e.path);
        bool replace = !existing.has_value();
        if (isShim(e.path)) {
            // The shim on disk must be the one the record names; being the launcher's own
            // install, it is replaced whatever the index lists as accepted (keeping it
            // while the record names the new build would leave a profile that fails its
            // own file check).
            require(existing && *existing == out.hdDigest, kPackageBroken);
            out.hdDigest = e.sha;
            replace = true;
        }
        // Tested before any data is obtained, so running a plan again over a finished folder
        // requests nothing.
        if (existing && *existing == e.sha) {
            progressOf(f, i, plan.size());
            continue;
        }
        // A missing file has already set replace, so existing holds a value wherever it is
        // dereferenced here.
        if (!replace)
            replace = std::find(e.accepted.begin(), e.accepted.end(), *existing) != e.accepted.end() ||
                      atBaseState(e.path, *existing);
        if (!replace) {
            require(!isTable(e.path), kOwnHdTable);
            out.kept.push_back(e.path);
            progressOf(f, i, plan.size());
            continue;
        }
        const HdResourceFile* r = hdResourceFor(e.path);
        // The launcher's own resource serves only when its digest is the one the plan wants; a
        // newer build of the same path comes from the archive.
        const Bytes bytes = r && r->sha256 == e.sha ? fromResource(f, r->resource) : fromArchive(f, e);
        f.write(e.path, bytes, e.sha);
        progressOf(f, i, plan.size());
    }
    return out;
}

HdApplied applyHdInline(const std::vector<HdInlineEntry>& entries, const HdFolder& f, TextView hdDigest) {
    HdApplied out;
    out.hdDigest = Text(hdDigest);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HdInlineEntry& e = entries[i];
        const std::optional<Text> found = f.digestOf(e.path);
        // A missing file becomes "-", the same mark an entry uses in oldSha, so one comparison
        // covers both creating and replacing.
        const Text existing = found ? *found : Text(u"-");
        if (isShim(e.path)) {
            // The package may only replace the shim the record names; what it leaves there
            // is what the record names afterwards.
            require(existing == e.newSha || existing == out.hdDigest,
                    Text(kOwnOrOther) + e.path);
        }
        if (existing == e.newSha) {
            if (isShim(e.path)) out.hdDigest = e.newSha;
            progressOf(f, i, entries.size());
            continue;
        }
        if (existing == e.oldSha) {
            Bytes bytes;
            try {
                bytes = inflateBounded(e.data.data(), e.data.size(), InflateFormat::zlib, e.size);
            } catch (const Failure&) {
                fail(kPackageBroken);
            }
            require(bytes.size() == e.size, kPackageBroken);
            f.write(e.path, bytes, e.newSha);
            if (isShim(e.path)) out.hdDigest = e.newSha;
            progressOf(f, i, entries.size());
            continue;
        }
        // A shim gets here when it matches the record but not the digest this package starts from.
        // Leaving it would mix two versions, so the run stops, as it does for a foreign table.
        require(!isShim(e.path) && !isTable(e.path), Text(kOwnOrOther) + e.path);
        out.kept.push_back(e.path);
        progressOf(f, i, entries.size());
    }
    return out;
}

}  // namespace launcher::modules
