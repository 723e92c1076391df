// The two D6.1 builders over the test world's own inputs (host, under the sanitizers, on
// the in-memory file system): the module archive as `r3tool mods` signs it, the raw data
// archive, the banner program and its folder, the world's GOG installation as the source
// game, with the build data's tables; with and without Balancing 0.5.1 (random masks) and
// FXP 1.50, each result checked file by file against what the world says D6.1 makes.
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/d61_banners.h"
#include "launcher/content/d61_data.h"
#include "launcher/content/fxp_patch.h"
#include "launcher/install/d61_build.h"
#include "launcher/install/game_copy.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"

#include "builddata/build_data.h"
#include "testworld/gen/balancing.h"
#include "testworld/gen/d61_world.h"
#include "testworld/gen/fxp_release.h"
#include "testworld/gen/game_files.h"
#include "tests/support/failure.h"
#include "tests/support/memory_seam.h"
#include "tests/support/test_env.h"
#include "tests/support/test_world.h"
#include "tools/r3tool/keys.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

using namespace launcher;
using r3test::failureOf;

namespace {

// The inputs lie in `kIn`, outside the data folder, so they cannot turn up in a listing of
// `kProfiles`.
const Text kData = u"C:\\r3\\Rasenko3-HD-Fan";
const Text kProfiles = kData + u"\\Profile";
const Text kSource = kProfiles + u"\\RF-quelle";
const Text kOriginal = u"C:\\Spiele\\RASENKO3";
const Text kIn = u"C:\\RF";

using r3test::world;
using r3test::worldFile;
// Copies by iterators, so zero bytes inside a program survive; `mem` keeps its files as strings.
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Text shaOf(const Bytes& b) { return fromUtf8(sha256Hex(b.data(), b.size())); }
const Bytes& gog() { return *world().parts.at("exe-gog"); }

// The module archive the world's server offers, signed by `r3tool mods` with the world's key.
const Bytes& moduleArchive() {
    // The tool is run once per process, at the first call, and later calls share the bytes. If the
    // lambda throws, the static stays unset and the next call tries again.
    static const Bytes archive = [] {
        // The process id keeps test processes that run side by side out of each other's folders.
        const std::filesystem::path out =
            std::filesystem::temp_directory_path() / ("r3-d61-build-" + std::to_string(::getpid()));
        // A process that ended early may have left a folder under the same id, and its old archive
        // must not be read.
        std::filesystem::remove_all(out);
        const std::string command = (r3test::binaryDir() / "bin" / "r3tool").string() + " mods '" +
                                    (r3test::sourceDir() / "testworld/keys/test-signing-key.pem").string() + "' '" +
                                    out.string() + "' >/dev/null";
        // A tool that fails stops the test with the full command as the message, so that it can be
        // repeated by hand.
        if (std::system(command.c_str()) != 0) throw std::runtime_error(command);
        std::ifstream in(out / "main" / "mods-1" / "6100001.zip", std::ios::binary);
        Bytes b(std::istreambuf_iterator<char>(in), {});
        // The bytes are in memory by now, so the folder is no longer needed.
        std::filesystem::remove_all(out);
        return b;
    }();
    return archive;
}
bool worldSignature(const std::string& body, const Bytes& signature) {
    const auto blob = build_data::hexBytes(*build_data::value("keys", "launcher_public_key"));
    bool ok = false;
    // True needs three things: a key that could be read from its hex form, no error text from
    // `verifyBody`, and `ok` set by it. An error text alone is enough to refuse.
    return blob && r3tool::verifyBody(*blob, Bytes(body.begin(), body.end()), signature, ok).empty() && ok;
}

const std::string& fxpScript() {
    // Built once and then shared by reference: every scene and every expected program use the very
    // same script.
    static const std::string script = [] {
        const auto& p = world().parts;
        return testworld::fxpRelease("1.50", *p.at("rch"), *p.at("rch-fxp"), *p.at("rch-fxp-s"),
                                     testworld::eventTexts(false), testworld::eventTexts(true))
            .script;
    }();
    return script;
}
Bytes withFxp(const Bytes& program, std::uint32_t flags) {
    // The section is applied in place, so it works on a copy and the caller's program stays as it
    // was. The bytes come from the launcher's own patch function; what a comparison adds is that
    // the builder used it with the right flags on the right program.
    std::string data = str(program);
    fxp::applyByteSection(data, fxp::section(fxpScript(), "$Exe = @{"), 0, flags, 120);
    return Bytes(data.begin(), data.end());
}

// The program of a profile before D6.1, and what D6.1 makes of it (the world's own maker).
Bytes before(std::uint32_t mask) { return mask ? testworld::balancingPackageResult(gog(), 0, 24, mask) : gog(); }
Bytes after(std::uint32_t mask) {
    // The second argument says whether the program carries Balancing. With mask 0 the plain GOG
    // program goes in and the argument is false.
    return testworld::d61Program(before(mask), mask != 0, worldFile("d61/module/module-data.bin"));
}

void checkFiles(FileSeam& files, const Profile& p) {
    const Text game = joinPath(p.folder, u"Spiel");
    require(seamFileSha256(files, joinPath(game, u"rasenko3.exe")) == p.exeDigest, u"Prüfsumme stimmt nicht: rasenko3.exe");
    require(files.attributes(joinPath(game, u"saves")).isFolder(), u"Spielstandordner fehlt.");
}

// `build.tables` is left unset, unlike in a scaled-down world, so the builders work with the build
// data's own tables. A space from `space()` refers to `mem` and must not outlive the scene.
struct Scene {
    r3test::MemorySeam mem;
    Profile source;
    D61Build build;

    Scene(std::uint32_t mask, std::uint32_t fxpFlags, bool bannerFolder,
          const std::string& original = "installations/gog/") {
        // The world's GOG installation as the source's game, and an installation as the original.
        for (const testworld::Entry& e : world().entries) {
            // Entries that are no files or carry no bytes have nothing to store.
            if (e.kind != testworld::Entry::Kind::File || !e.bytes) continue;
            // Each entry is tried against both targets. By default both prefixes are the same, so
            // one file is stored twice, once in the source profile and once in the original.
            for (const auto& [prefix, to] : {std::pair{std::string("installations/gog/"), joinPath(kSource, u"Spiel")},
                                             std::pair{original, kOriginal}}) {
                // The slash at the end of the prefix matters: without it "installations/gog" would
                // also match the files of "installations/gog-with-data-g4/".
                if (!e.path.starts_with(prefix)) continue;
                // The world's paths use forward slashes, the seam's use backslashes:
                // "installations/gog/Data.r3/x" loses its 18 leading characters and becomes
                // "Data.r3\x".
                Text rel = fromUtf8(e.path.substr(prefix.size()));
                for (char16_t& c : rel)
                    if (c == u'/') c = u'\\';
                mem.put(joinPath(to, rel), str(*e.bytes));
            }
        }
        Bytes program = before(mask);
        if (fxpFlags) program = withFxp(program, fxpFlags);
        // Comes after the copy loop, because it has to replace the installation's own program.
        // `exeDigest` below is taken from the same bytes, which `checkFiles` depends on.
        mem.put(joinPath(kSource, u"Spiel\\rasenko3.exe"), str(program));
        mem.put(joinPath(kSource, u"Spiel\\saves\\spielstand1.sav"), "a save game");
        source.name = u"Quelle";
        source.folder = kSource;
        source.edition = 0;
        source.hdMode = false;
        source.balancingMask = mask;
        // The count of 24 matches the one `before` passes on and the 24 bits that `randomMasks`
        // keeps.
        if (mask) source.balancingVersion = u"0.5.1", source.balancingCount = 24;
        if (fxpFlags) source.fxpFlags = fxpFlags, source.fxpVersion = u"1.50";
        source.exeDigest = shaOf(program);

        mem.put(joinPath(kIn, u"RF-Rohfile 2026-27.zip"), str(worldFile("d61/RF-Rohfile 2026-27.zip")));
        mem.put(joinPath(kIn, u"R3_25-26.exe"), str(worldFile("d61/R3_25-26.exe")));
        for (const BlockEntry& row : d61::bannerTable())
            mem.put(joinPath(kIn, u"Banden\\" + row.name), str(worldFile("d61/banners/" + toUtf8(row.name))));
        build.rawArchive = joinPath(kIn, u"RF-Rohfile 2026-27.zip");
        // In the folder case the source is not named directly: `bannerSourceOf` gets the path of
        // one picture, and what it returns must work as the source of all of them.
        build.bannerSource = bannerFolder ? d61::bannerSourceOf(joinPath(kIn, u"Banden\\kom1.bmp")) : joinPath(kIn, u"R3_25-26.exe");
        // The scenes use FXP 1.50, so a request for the older script is answered with a failure.
        build.fxpScript = [](bool older) {
            require(!older, fxp::kFxpMismatch);
            return fxpScript();
        };
    }
    ProfileSpace space() { return ProfileSpace{mem, kData, nullptr, checkFiles}; }
    std::vector<Text> profileFolders() {
        std::vector<Text> out;
        if (auto l = mem.list(kProfiles))
            for (const FolderEntry& e : *l)
                if (joinPath(kProfiles, e.name) != kSource) out.push_back(e.name);
        return out;
    }
};

// Goes the whole way from the signed archive to the module data. One builder takes this function
// itself, the other its finished result.
Bytes moduleData() { return openModulePackage(moduleArchive(), worldSignature, 1767225600); }

// The finished profile, file by file.
void expectWorldD61(Scene& s, const Profile& made, std::uint32_t mask, std::uint32_t fxpFlags) {
    const Text game = joinPath(made.folder, u"Spiel");
    // Returns a reference to avoid copying large files, so the marker for a missing file has to be
    // static; a local string would be gone on return.
    auto file = [&](TextView rel) -> const std::string& {
        static const std::string none = "(missing)";
        const auto* n = s.mem.find(joinPath(game, rel));
        return n ? n->bytes : none;
    };
    // FXP is put on after D6.1, although the source had it before; the builder has to end with the
    // same bytes.
    Bytes expected = after(mask);
    if (fxpFlags) expected = withFxp(expected, fxpFlags);
    // Balancing leaves the program 24576 bytes longer: 5021696 against 4997120.
    EXPECT_EQ(file(u"rasenko3.exe").size(), mask ? 5021696u : 4997120u);
    EXPECT_TRUE(file(u"rasenko3.exe") == str(expected)) << "the program D6.1 makes, mask " << mask;
    // The digest in the build data holds for one combination, no Balancing and no FXP; any other
    // gives different bytes and is compared with the computed program below.
    if (!mask && !fxpFlags) {
        EXPECT_EQ(made.exeDigest, fromUtf8(d61::programFacts().plainAfter)) << "R2";
    }
    EXPECT_EQ(made.exeDigest, shaOf(expected));
    EXPECT_TRUE(made.d61 && made.workshop);
    EXPECT_EQ(made.lock, 7u);
    const Profile loaded = loadProfile(s.mem, made.folder);
    EXPECT_EQ(loaded.lock, 7u);
    EXPECT_TRUE(loaded.d61 && loaded.workshop);
    EXPECT_EQ(loaded.balancingMask, mask);
    EXPECT_EQ(loaded.fxpFlags, fxpFlags);

    std::size_t pictures = 0, dataFiles = 0;
    for (const BlockEntry& row : d61::bannerTable()) {
        // A match adds one, so a wrong or missing picture lowers the sum and is reported once at
        // the end instead of row by row.
        pictures += file(u"Banden\\" + row.name) == str(worldFile("d61/banners/" + toUtf8(row.name)));
    }
    // The fixed number also guards the table: with an empty one the loop would compare nothing,
    // and the sum would be 0.
    EXPECT_EQ(pictures, 518u);
    for (const d61::DataRow& row : d61::dataTable()) {
        Text rel = u"Data.g4\\" + row.path;
        for (char16_t& c : rel)
            if (c == u'/') c = u'\\';
        const std::string& f = file(rel);
        // A missing file is hashed as the text "(missing)", which does not match the row, so it
        // goes uncounted without a case of its own.
        dataFiles += sha256Hex(f.data(), f.size()) == row.sha256;
    }
    EXPECT_EQ(dataFiles, 877u);
    // The finished file is two bytes shorter than the part in the archive, so a plain copy of it
    // would fail here.
    EXPECT_EQ(file(u"Data.g4\\LandDeut.sav").size(), worldFile("d61/parts/LandDeut.archive.sav").size() - 2);
    EXPECT_EQ(failureOf([&] { checkD61Profile(s.mem, made); }), std::nullopt);
}

std::vector<std::uint32_t> randomMasks() {
    // The seed is fixed and the C++ standard fixes the generator's sequence, so every run tests
    // the same masks and a failure can be repeated.
    std::mt19937 random(61);
    // Mask 0 is the case without Balancing; the others are cut to their low 24 bits. The elements
    // of a braced list are evaluated from left to right, so their order is fixed too.
    return {0u, static_cast<std::uint32_t>(random() & 0xFFFFFFu), static_cast<std::uint32_t>(random() & 0xFFFFFFu)};
}

}  // namespace

TEST(D61WorldBuild, TestProfileFromTheWorldsInputs) {
    const std::uint32_t fxpFlags[] = {0, 1, 1 | 8};
    int k = 0;
    for (std::uint32_t mask : randomMasks()) {
        // With `k` at 0, 1 and 2 the rounds are: no Balancing and no FXP from the banner program,
        // then flag 1 from the folder, then flags 9 from the program again. `k` is raised in the
        // scene's line below, after this use.
        const std::uint32_t fxp = fxpFlags[k % 3];
        SCOPED_TRACE("mask " + std::to_string(mask) + ", FXP " + std::to_string(fxp));
        Scene s(mask, fxp, k++ % 2 == 1);
        const Profile made = buildD61TestProfile(s.space(), s.source, u"Bundesliga D6.1 (Test)", s.build, moduleData);
        EXPECT_EQ(s.profileFolders(), std::vector<Text>{leafOf(made.folder)});
        expectWorldD61(s, made, mask, fxp);
        EXPECT_EQ(s.mem.find(joinPath(made.folder, u"Spiel\\saves\\spielstand1.sav")), nullptr);
    }
}

// A new profile as `buildSelected` makes it: the original copied, its program in the
// record's state (Balancing and FXP made by their steps), the save folder, then the D6.1
// callback.
static Profile newProfile(Scene& s) {
    // Taken from the source record, so mask, FXP flags and digest already describe the program
    // that is put into the new game folder below.
    Profile draft = s.source;
    draft.name = u"Neue Karriere";
    draft.source = kOriginal;
    // The module package is opened here, before `createProfile` starts, so trouble with it comes
    // up while no folder exists yet.
    const ProfileCallback content = d61ContentCallback(s.space(), s.build, moduleData(), [](int) { return std::nullopt; });
    const ProfileSpace space = s.space();
    return createProfile(space, draft, [&](Profile& p) {
        const Text game = joinPath(p.folder, u"Spiel");
        require(s.mem.createFolder(game), u"Arbeitsordner konnte nicht erstellt werden.");
        copyGameTree(s.mem, game, kOriginal, false, kCopyEverything, nullptr);
        // The copy brought the original's program along. It makes way for the source's, which
        // already has the Balancing and FXP the draft records.
        s.mem.deleteFile(joinPath(game, u"rasenko3.exe"));
        require(s.mem.copyFile(joinPath(kSource, u"Spiel\\rasenko3.exe"), joinPath(game, u"rasenko3.exe")), u"copy");
        require(createFolders(s.mem, joinPath(game, u"saves")), u"Arbeitsordner konnte nicht erstellt werden.");
        // Last, because the step needs the game folder with the program in the state of
        // `p.exeDigest`.
        content(p, game);
    });
}

TEST(D61WorldBuild, NewProfileFromTheWorldsInputs) {
    int k = 0;
    for (std::uint32_t mask : randomMasks()) {
        // The pairing is turned round against the test above: the round without Balancing has FXP
        // flags 5 and the banner folder, the second has no FXP and the banner program, the third
        // is like the first with a mask.
        const std::uint32_t fxp = k % 2 ? 0u : 1u | 4u;
        SCOPED_TRACE("mask " + std::to_string(mask) + ", FXP " + std::to_string(fxp));
        Scene s(mask, fxp, k++ % 2 == 0);
        Profile made;
        // ASSERT, since `expectWorldD61` reads the folder of `made`, which a failed build leaves
        // empty.
        ASSERT_EQ(r3test::failureUtf8Of([&] { made = newProfile(s); }), std::nullopt);
        expectWorldD61(s, made, mask, fxp);
    }
}

TEST(D61WorldBuild, TheWorldsTwinsStopTheBuildAndLeaveNoProfile) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        std::string message;
    };
    // Makes the change for one twin: it is written to the path the build already points at, so the
    // good archive is replaced and the build settings stay the same.
    auto twinArchive = [](const char* twin) {
        return [twin](Scene& s) {
            s.mem.put(s.build.rawArchive, str(worldFile(std::string("d61/twins/RF-Rohfile 2026-27.") + twin + ".zip")));
        };
    };
    const Case cases[] = {
        {"a raw archive with one byte changed", twinArchive("one-byte-changed"), toUtf8(d61::kRawArchiveMismatch)},
        {"a banner program one byte short",
         [](Scene& s) { s.mem.put(s.build.bannerSource, str(worldFile("d61/twins/R3_25-26.one-byte-short.exe"))); },
         toUtf8(d61::kBannerProgramMismatch)},
        {"a D6.1 source",
         [](Scene& s) { s.source.d61 = true, s.source.workshop = true; },
         "Bitte ein normales Ausgangsprofil auswählen. D6.1 bekommt eine eigene Kopie."},
    };
    // A fresh scene for each case, because the change overwrites inputs or the source record.
    for (const Case& c : cases) {
        Scene s(0, 0, false);
        c.change(s);
        EXPECT_EQ(r3test::failureUtf8Of([&] { buildD61TestProfile(s.space(), s.source, u"T", s.build, moduleData); }),
                  c.message)
            << c.what;
        EXPECT_EQ(s.profileFolders(), std::vector<Text>{}) << c.what;
    }
    // The original that brings a "Data.g4" of its own: only the new-profile path meets it.
    Scene s(0, 0, false, "installations/gog-with-data-g4/");
    // Only `kOriginal` is filled from the other installation. The failure comes up in the content
    // step, after the copy, so the check below also shows that the begun profile is gone.
    EXPECT_EQ(r3test::failureUtf8Of([&] { newProfile(s); }), "Data.g4 muss neu angelegt werden.");
    EXPECT_EQ(s.profileFolders(), std::vector<Text>{});
}
