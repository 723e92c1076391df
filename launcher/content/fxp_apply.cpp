/*
 * Moves the game's program, dialog file and event file from one set of FXP options to another and
 * keeps the profile record in step. For each file the path is the same: read it whole, prove its
 * digest, patch the bytes in memory, write them and prove the result. The program is proved
 * against the record's own digest, the other two against fixed digests from the build data.
 * changeFxp runs all this on a staged copy of the profile.
 */
#include "launcher/content/fxp_apply.h"

#include "builddata/build_data.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/fxp_patch.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_check.h"

namespace launcher::fxp {
namespace {

// The bit of Profile::lock that bars both the change job and a switch between FXP versions.
constexpr std::uint32_t kLockFxp = 4;
// The largest file worth reading: the game program is about 5 MB.
constexpr std::uint64_t kFileLimit = 134217728;

// A missing entry gives an empty text, which requireDigest refuses, so a gap in the build data
// stops the patch.
std::string fileDigest(const char* key) {
    const auto v = build_data::value("file_check", key);
    return v ? std::string(*v) : std::string();
}

// The dialog file has three known states: no FXP, FXP with option S, and FXP without it. The other
// options do not alter its digest.
std::string rchDigest(std::uint32_t flags) {
    return fileDigest(flags == 0 ? "rch_plain" : (flags & kFxpOptionS) ? "rch_fxp_s" : "rch_fxp");
}
std::string saqDigest(std::uint32_t flags) { return fileDigest(flags == 0 ? "saq_plain" : "saq_fxp"); }

void requireDigest(std::string_view bytes, TextView path, const std::string& expected) {
    require(!expected.empty() && sha256Hex(bytes.data(), bytes.size()) == expected,
            u"Prüfsumme stimmt nicht: " + leafOf(path) +
                u"\nBitte ein neues Profil aus einer sauberen Installation anlegen.");
}

std::string readGameFile(FileSeam& files, TextView path) {
    FileBytes f = readWholeFile(files, path, kFileLimit);
    require(f.status == ReadStatus::ok, u"Datei nicht lesbar: " + Text(path));
    return std::move(f.bytes);
}

// Replaces the file and proves what is on disk now, not what was meant to be written.
void writeGameFile(FileSeam& files, TextView path, const std::string& bytes) {
    const Text failure = u"Neue Datei nicht anlegbar: " + Text(path);
    const FileAttributes a = files.attributes(path);
    // A missing file is simply created. Anything at the path that is not a plain file is refused,
    // not deleted.
    if (!a.missing()) require(a.isFile() && files.deleteFile(path), failure);
    require(files.writeNewFile(path, bytes), failure);
    require(seamFileSha256(files, path) == fromUtf8(sha256Hex(bytes.data(), bytes.size())), failure);
}

}  // namespace

void applyFxp(FileSeam& files, TextView game, Profile& record, std::uint32_t flags, bool keep, TextView versionIn,
              const ScriptSource& package) {
    // The version has to be copied: versionIn may be a view of record.fxpVersion, as in the nested
    // call below, and that field is overwritten at the end.
    Text version = keep ? record.fxpVersion : Text(versionIn);
    require(record.fxpFlags == 0 || validFxpFlags(record.fxpFlags, record.fxpVersion), kFxpMismatch);
    require(validFxpFlags(flags, version), kFxpMismatch);

    // Going from 1.47.1 to 1.50 takes two passes. The nested call restores the original bytes with
    // the 1.47.1 script and leaves flags 0 in the record, then this call installs 1.50 from that
    // state. With keep both versions are equal, so this branch is not entered.
    if (record.fxpFlags != 0 && flags != 0 && version != record.fxpVersion) {
        require(version == u"1.50" && (record.lock & kLockFxp) == 0, kFxpMismatch);
        applyFxp(files, game, record, 0, false, record.fxpVersion, package);
    }
    const std::uint32_t current = record.fxpFlags;
    if (current == 0 && flags == 0) return;

    // A removal needs the script of the version that is installed, whatever version the caller
    // passed.
    const Text installed = current != 0 ? record.fxpVersion : version;
    const bool older = installed == u"1.47.1";
    const Release& r = release(older);
    const std::string script = package(older);

    const Text exe = joinPath(game, u"rasenko3.exe");
    const Text rch = joinPath(game, u"deb\\MeineDialoge.rch");
    const Text saq = joinPath(game, u"texte\\ereignis.saq");
    // All three paths are checked before the first file is changed.
    for (const Text* path : {&exe, &rch, &saq}) checkSafePath(files, *path);

    std::string program = readGameFile(files, exe);
    requireDigest(program, exe, toUtf8(record.exeDigest));
    // With keep the record still lists its options, but the rebuilt program holds the original
    // bytes, so the starting state is 0.
    applyByteSection(program, section(script, "$Exe = @{"), keep ? 0 : current, flags, r.exeLines);
    writeGameFile(files, exe, program);
    record.exeDigest = fromUtf8(sha256Hex(program.data(), program.size()));

    if (!keep) {
        std::string dialogs = readGameFile(files, rch);
        std::string events = readGameFile(files, saq);
        // Both files are proved before either of them is written.
        requireDigest(dialogs, rch, rchDigest(current));
        requireDigest(events, saq, saqDigest(current));

        applyByteSection(dialogs, section(script, "$Rch = @{"), current, flags, r.rchLines);
        writeGameFile(files, rch, dialogs);
        requireDigest(dialogs, rch, rchDigest(flags));

        // The event file knows only "with" and "without" FXP, so a change from one non-zero option
        // set to another leaves it alone.
        if ((current == 0) != (flags == 0)) {
            std::string payload = decodeEvents(events);
            applyTextSection(payload, section(script, "$Saq = @{"), current == 0, r.saqLines);
            encodeEvents(events, payload);
            writeGameFile(files, saq, events);
            requireDigest(events, saq, saqDigest(flags));
        }
    }
    record.fxpFlags = flags;
    record.fxpVersion = flags != 0 ? version : Text();
}

Profile changeFxp(const ProfileSpace& space, const Profile& p, std::uint32_t flags, TextView version,
                  const ScriptSource& package) {
    require((p.lock & kLockFxp) == 0, u"Bitte FXP zuerst freigeben.");
    const Text v(version);
    return changeProfileInPlace(space, p, [&](Profile& work, TextView staged) {
        applyFxp(space.files, joinPath(staged, u"Spiel"), work, flags, false, v, package);
    });
}

}  // namespace launcher::fxp
