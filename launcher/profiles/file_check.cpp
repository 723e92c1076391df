/*
 * Turns a profile record into an ordered list of expected file states and then compares the game
 * folder with it. fileCheckPlan touches no disk: it picks each digest from the build data, the
 * edition table or the record itself. checkProfileFiles walks that list, hashing through the seam,
 * and the first mismatch throws, so later steps are not run. A digest nobody knows stays empty and
 * therefore fails its step, since a computed hash is never empty.
 */
#include "launcher/profiles/file_check.h"

#include "builddata/build_data.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/install/editions.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"

#include <algorithm>

namespace launcher {
namespace {

constexpr std::uint32_t kFxpInstalled = 0x1;
constexpr std::uint32_t kFxpOptionS = 0x8;
constexpr std::uint32_t kAllBalancingChanges = 0x3FFFFF;

Text fileDigest(std::string_view key) {
    const auto v = build_data::value("file_check", key, 1);
    return v ? Text(v->begin(), v->end()) : Text();
}

// No game file comes near this; the limit only bounds a read of something else.
constexpr std::uint64_t kMaxCheckedFile = 1ull << 32;

FileCheckStep digest(TextView file, Text expected) {
    return {FileCheckStep::Kind::Digest, Text(file), {std::move(expected)}, {}};
}

}  // namespace

// Any nonzero set must include the installed bit, and each version caps the range. For 1.50, 9
// (installed plus option S) passes, while 8 alone fails; for 1.47.1, 9 fails because it is not
// below 4.
bool validFxpFlags(std::uint32_t flags, TextView fxpVersion) {
    if (flags == 0) return true;
    if (!(flags & kFxpInstalled)) return false;
    if (fxpVersion == u"1.50") return flags < 32;
    if (fxpVersion == u"1.47.1") return flags < 4;
    return false;
}

std::vector<FileCheckStep> fileCheckPlan(const Profile& p) {
    require(validFxpFlags(p.fxpFlags, p.fxpVersion), u"FXP-Auswahl ungültig.");
    const Edition* e = editionAt(p.edition);
    const Text exeAsSold = e ? e->exeSha256 : Text();
    const Text exeBalanced = e ? e->balancedExeSha256 : Text();
    const Text renderer = e ? e->rendererSha256 : Text();
    const bool fxp = p.fxpFlags != 0;

    std::vector<FileCheckStep> plan;
    plan.push_back(digest(u"deb\\MeineDialoge.rch",
                          fileDigest(!fxp ? "rch_plain" : (p.fxpFlags & kFxpOptionS) ? "rch_fxp_s" : "rch_fxp")));
    plan.push_back(digest(u"texte\\ereignis.saq", fileDigest(fxp ? "saq_fxp" : "saq_plain")));

    // FXP and D6.1 patch the program beyond any built-in state; only the record knows it.
    Text exe = p.exeDigest;
    // Mask 0 means the edition's program as sold, and 0x3FFFFF with version 0.5 the balanced one.
    // A partial mask such as 0x3 has no fixed digest here, so the one from the record stays.
    if (!p.d61 && !fxp) {
        if (p.balancingMask == 0) exe = exeAsSold;
        else if (p.balancingMask == kAllBalancingChanges && p.balancingVersion == u"0.5") exe = exeBalanced;
    }
    plan.push_back(digest(u"rasenko3.exe", exe));

    // In HD mode the edition's own renderer is expected as R3REAL.dll, and D3D_Dll.dll must match
    // the digest in the record.
    plan.push_back(digest(u"D3D_Dll.dll", p.hdMode ? p.hdDigest : renderer));
    if (p.hdMode) {
        plan.push_back(digest(u"R3REAL.dll", renderer));
        plan.push_back({FileCheckStep::Kind::OneOf,
                        u"ddraw.dll",
                        {fileDigest("ddraw_hd"), fileDigest("ddraw_gog")},
                        u"Unbekannte ddraw.dll. Bitte geprüfte GOG- oder HD-Datei verwenden."});
    }
    plan.push_back({FileCheckStep::Kind::SaveFolder, u"saves", {}, {}});
    return plan;
}

Text seamFileSha256(FileSeam& files, TextView path) {
    Sha256 hash;
    const ReadStatus status =
        files.readFile(path, kMaxCheckedFile, [&](std::string_view piece) { hash.update(piece.data(), piece.size()); });
    require(status == ReadStatus::ok, u"Datei nicht lesbar: " + Text(path));
    return fromUtf8(hexOf(hash.finish()));
}

void checkProfileFiles(FileSeam& files, const Profile& p) {
    const Text game = joinPath(p.folder, u"Spiel");
    for (const FileCheckStep& step : fileCheckPlan(p)) {
        const Text path = joinPath(game, step.file);
        switch (step.kind) {
            case FileCheckStep::Kind::Digest:
                require(seamFileSha256(files, path) == step.digests.front(),
                        u"Prüfsumme stimmt nicht: " + leafOf(path) +
                            u"\nBitte ein neues Profil aus einer sauberen Installation anlegen.");
                break;
            case FileCheckStep::Kind::OneOf: {
                const Text actual = seamFileSha256(files, path);
                // An empty entry is build data that is absent, so it is passed over rather than
                // compared.
                const bool known = std::any_of(step.digests.begin(), step.digests.end(),
                                               [&](const Text& d) { return !d.empty() && d == actual; });
                require(known, step.message);
                break;
            }
            case FileCheckStep::Kind::SaveFolder:
                // The path check accepts a folder that does not exist, so the attribute test after
                // it is what catches a missing one.
                checkSafePath(files, path);
                require(files.attributes(path).isFolder(), u"Spielstandordner fehlt.");
                break;
        }
    }
}

}  // namespace launcher
