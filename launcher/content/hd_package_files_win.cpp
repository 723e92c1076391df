/*
 * Connects the HD application to real files, launcher resources and downloads, and runs it inside
 * staged profile changes. The job functions obtain their package first and then call
 * applyModPackage on the "Spiel" folder of the staged copy, so a failed download or read leaves
 * nothing staged. applyHdPackage builds the folder callbacks, reads the package, applies it and
 * only then updates the record and writes the report. The name of the program whose resources are
 * read is state shared by the resource reads here and has to be set before a job starts.
 */
#include "launcher/content/hd_package_files.h"

#include "launcher/base/numbers.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/content_updates.h"
#include "launcher/content/font_test.h"
#include "launcher/content/hd_local_pack.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/install/path_safety.h"
#include "launcher/updates/fetch.h"
#include "launcher/updates/signature.h"

#include <ctime>

namespace launcher::modules {

namespace {

constexpr std::uint32_t kLockHd = 1;

// Widens byte by byte, which is right only for ASCII such as hex digests.
Text ascii(const std::string& s) { return Text(s.begin(), s.end()); }

// Set once before any job starts (tests name the launcher program they test against).
Text& resourceProgram() {
    static Text program;
    return program;
}

std::optional<Bytes> launcherResource(int id) {
    std::optional<std::string> r = programResource(resourceProgram(), id);
    if (!r) return std::nullopt;
    return Bytes(r->begin(), r->end());
}

// The digest of a file read through the seam, nullopt when there is none. A folder, a
// link or an unreadable file at a package path is nothing the package may decide about.
std::optional<Text> seamDigest(FileSeam& files, TextView path) {
    const FileAttributes a = files.attributes(path);
    if (a.missing()) return std::nullopt;
    require(a.isFile(), kPackageBroken);
    Sha256 hash;
    // Hashed piece by piece, so a file of up to 128 MiB is not held in memory. A read that does
    // not end in ok throws, so a partly read file yields no digest.
    const ReadStatus s = files.readFile(path, kMaxHdFileSize, [&](std::string_view piece) {
        hash.update(piece.data(), piece.size());
    });
    require(s == ReadStatus::ok, kPackageBroken);
    return ascii(hexOf(hash.finish()));
}

Text reportPath(const Profile& record, const char16_t* name) {
    const Text path = joinPath(record.folder, name);
    checkSafePath(path);
    return path;
}

}  // namespace

// The callbacks keep references to the space and its file seam but own copies of the game path and
// the fetcher, so the returned folder must not outlive the space.
HdFolder seamHdFolder(const ProfileSpace& space, TextView gameFolder, const PartFetcher& parts) {
    FileSeam& files = space.files;
    const Text game(gameFolder);
    HdFolder f;
    f.digestOf = [&files, game](TextView rel) {
        const Text target = joinPath(game, rel);
        checkSafePathBelow(files, game, target);
        return seamDigest(files, target);
    };
    f.write = [&files, game](TextView rel, const Bytes& bytes, TextView sha) {
        const Text target = joinPath(game, rel);
        checkSafePathBelow(files, game, target);
        const Text failure = u"Neue Datei nicht anlegbar: " + target;
        require(createFolders(files, parentOf(target)), failure);
        const FileAttributes a = files.attributes(target);
        // A folder at this path is refused, not deleted. The old file goes before the new one is
        // written, so a failure between the two leaves the path empty; that is bearable only
        // because the game folder is a staged copy.
        if (!a.missing()) require(a.isFile() && files.deleteFile(target), failure);
        require(files.writeNewFile(target, std::string(bytes.begin(), bytes.end())), failure);
        // What is on disk now, read back through the seam, not what was meant to be written.
        const std::optional<Text> now = seamDigest(files, target);
        require(now && *now == sha, hdChecksumMessage(target));
    };
    f.resource = launcherResource;
    f.part = [parts](std::uint32_t archive, std::uint32_t offset, std::uint32_t length) {
        return parts(archive, offset, length);
    };
    f.progress = [&space](int p) { space.setProgress(p); };
    return f;
}

PartFetcher githubParts() {
    return [](long long id, std::uint64_t offset, std::uint32_t length) {
        const std::vector<std::uint8_t> b = githubPart(id, offset, length);
        return Bytes(b.begin(), b.end());
    };
}

void applyHdPackage(const ProfileSpace& space, TextView game, Profile& record, const Bytes& package,
                    TextView requested, const PartFetcher& parts) {
    require(record.hdMode, kPackageBroken);
    // Copied because record.hdVersion is overwritten before the report below names the old
    // version.
    const Text installed = record.hdVersion;
    const HdFolder folder = seamHdFolder(space, game, parts);
    Text to;
    HdApplied done;
    // Only this exact pair selects the built-in step. The installed version must be older than
    // 1.0.20: a profile at 1.0.13 passes, one already at 1.0.20 is refused, so the step cannot run
    // twice.
    if (package.empty() && requested == u"1.0.20") {
        // The built-in step carries no envelope and no signature: it applies only the
        // launcher's own resources, which are part of the signed program itself.
        require(versionNewer(u"1.0.20", installed), kPackageBroken);
        to = u"1.0.20";
        space.setProgress(85);
        done = applyHdPlan(builtInHdPlan(), folder, record.hdDigest);
    } else {
        // Neither Balancing nor a rebuild, so the header check demands a version newer than the
        // installed one and an expiry time still ahead.
        const PackageRules rules{false, false, installed, Text(requested), static_cast<std::int64_t>(std::time(nullptr))};
        Bytes body;
        ByteCursor cursor;
        const PackageHeader h = readPackageHeader(package, rules, updates::verifySignature, body, cursor);
        space.setProgress(85);
        // The whole body is read and checked before the first file changes.
        if (h.kind == u"hd-index") {
            const std::vector<HdPlanEntry> plan = readHdIndex(cursor, h.count);
            // Bytes after the last entry mean that the count and the content disagree, and the
            // package is refused while the folder is still unchanged.
            require(cursor.remaining() == 0, kPackageBroken);
            done = applyHdPlan(plan, folder, record.hdDigest);
        } else {
            // This can only be "hd", since readPackageHeader lets no third kind through when the
            // rules are not for Balancing.
            const std::vector<HdInlineEntry> entries = readHdInline(cursor, h.count);
            require(cursor.remaining() == 0, kPackageBroken);
            done = applyHdInline(entries, folder, record.hdDigest);
        }
        to = h.to;
    }
    // The record changes only after the apply call has returned, so a failed run leaves its
    // version and digest as they were. The new shim digest must be stored with the version,
    // because the next update compares the shim on disk with it.
    record.hdVersion = to;
    record.hdDigest = done.hdDigest;
    record.keptOwnImages = !done.kept.empty();
    space.files.writeTextAtomic(reportPath(record, u"Mod-Update.txt"), packageReport(false, installed, to, done.kept));
    space.setProgress(98);
}

Profile updateHD(const ProfileSpace& space, const Profile& p, TextView version, long long hdId,
                 const std::function<Bytes(bool, long long)>& fetch, const PartFetcher& parts) {
    // An id of 0 gives an empty package, which applyHdPackage accepts only together with the
    // version "1.0.20"; with another version the header's minimum size refuses it.
    const Bytes package = hdId != 0 ? fetch(false, hdId) : Bytes{};
    const Text requested(version);
    Profile changed = changeProfileInPlace(space, p, [&](Profile& work, TextView staged) {
        applyModPackage(space, joinPath(staged, u"Spiel"), work, false, package, requested, false, parts);
    });
    space.setProgress(100);
    return changed;
}

Profile updateModule(const ProfileSpace& space, const Profile& p, bool balancing, const Bytes& package,
                     TextView requested, const PartFetcher& parts) {
    const Text wanted(requested);
    Profile changed = changeProfileInPlace(space, p, [&](Profile& work, TextView staged) {
        applyModPackage(space, joinPath(staged, u"Spiel"), work, balancing, package, wanted, false, parts);
    });
    space.setProgress(100);
    return changed;
}

Profile changeBalancingOptions(const ProfileSpace& space, const Profile& p, std::uint32_t mask) {
    Bytes package;
    // For version 0.5 the package stays empty, as there is no stored one to read.
    if (p.balancingVersion != u"0.5") {
        // The package the profile was built with, kept for exactly this: a rebuild needs
        // no download.
        const Text kept = joinPath(p.folder, u"Balancing.r3mod");
        checkSafePath(space.files, kept);
        std::string bytes;
        const ReadStatus s = space.files.readFile(kept, kMaxPackageSize, [&](std::string_view piece) {
            bytes.append(piece);
        });
        // A file shorter than the minimum package size is refused here, before a staged change is
        // opened for it.
        require(s == ReadStatus::ok && bytes.size() >= kMinPackageSize, kPackageBroken);
        package.assign(bytes.begin(), bytes.end());
    }
    Profile changed = changeProfileInPlace(space, p, [&](Profile& work, TextView staged) {
        // Set before the package is applied, so the rebuild works from a record that already
        // carries the new mask.
        work.balancingMask = mask;
        // The empty version asks for no particular release, and the empty fetcher is enough
        // because only HD index entries request byte ranges.
        applyModPackage(space, joinPath(staged, u"Spiel"), work, true, package, u"", true, PartFetcher{});
    });
    space.setProgress(100);
    return changed;
}

ModsStep selectedMods(const ProfileSpace& space, bool withBalancing,
                      const std::function<Bytes(bool, long long)>& fetch, const PartFetcher& parts) {
    // The space is held by reference and must outlive the returned step; the fetchers are copied,
    // so temporaries may be passed for them.
    return [&space, withBalancing, fetch, parts](const updates::Feed& feed, Profile& work, TextView game) {
        const ModSelection s = selectedModsPlan(work, feed, withBalancing);
        // Each package is fetched only when the plan selects it, and HD is finished before
        // Balancing begins.
        if (s.hd)
            applyModPackage(space, game, work, false, fetch(false, feed.hdId), feed.hd, false, parts);
        if (s.balancing)
            applyModPackage(space, game, work, true, fetch(true, feed.balancingId), feed.balancing, false, parts);
    };
}

std::function<void(Profile&, TextView)> firstHdInstall(const ProfileSpace& space, const updates::Feed* feed) {
    // The feed is copied because the returned function runs later, when the pointer may no longer
    // be valid.
    std::optional<updates::Feed> known;
    if (feed) known = *feed;
    return [&space, known](Profile& record, TextView game) {
        hdBaseStep(space, Text())(record, game);
        if (known) selectedMods(space, false)(*known, record, game);
        // Judged on the record as the steps before it left it, so this has to stay last.
        if (fontTestApplies(record)) fontTest(space.files, record, game, launcherResource);
    };
}

void useHdResourcesOf(TextView program) { resourceProgram() = Text(program); }

std::optional<Bytes> hdResource(int id) { return launcherResource(id); }

}  // namespace launcher::modules
