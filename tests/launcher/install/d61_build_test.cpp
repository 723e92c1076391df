// The two D6.1 builders on the in-memory file system (host, under the sanitizers): the test
// profile copied from a profile, and the content step of a new profile, each with FXP 1.50
// and Balancing, their refusals before anything is made, and every seam call failing in turn.
#include "launcher/base/require.h"
#include "launcher/install/d61_build.h"
#include "launcher/install/game_copy.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/content/d61_module_fixture.h"
#include "tests/launcher/profiles/crash_scenes.h"
#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace launcher;
using namespace r3test::d61w;
using r3test::bytesOf;
using r3test::failureOf;
using r3test::crash::Tree;
using r3test::crash::treeOf;

namespace {

// `kSource` lies inside `kProfiles`, so a listing of that folder shows the source next to whatever
// a build makes; `profileFolders()` therefore takes it out by its full path.
const Text kData = u"C:\\r3\\Rasenko3-HD-Fan";
const Text kProfiles = kData + u"\\Profile";
const Text kSource = kProfiles + u"\\RF-quelle";
const Text kArchive = u"C:\\in\\RF-Rohfile.zip";
const Text kBannerExe = u"C:\\in\\R3_25-26.exe";
const Text kBannerFolder = u"C:\\in\\Banden";
const Text kOriginal = u"C:\\Spiele\\RASENKO3";

// The stand-in of the profile file check: the program has the recorded digest and the save
// folder exists, read through the seam it is given.
void checkFiles(FileSeam& files, const Profile& p) {
    const Text game = joinPath(p.folder, u"Spiel");
    // The digest is compared before the save folder is looked at, so a changed program ends with
    // this message, which the refusal test expects word for word.
    require(seamFileSha256(files, joinPath(game, u"rasenko3.exe")) == p.exeDigest, u"Prüfsumme stimmt nicht: rasenko3.exe");
    require(files.attributes(joinPath(game, u"saves")).isFolder(), u"Spielstandordner fehlt.");
}

// World, file system and source record are kept in step by the constructor. The object has to stay
// where it was built: `build.tables` points into `w` and the function from `data()` holds `this`,
// so a copy would go on using the first scene.
struct Scene {
    World w;
    r3test::MemorySeam mem;
    Profile source;
    D61Build build;
    // Counts how often a builder really asks for the module data, which tells a refusal before the
    // download from one after it.
    int fetched = 0;

    // A source profile with FXP 1.50 and, for a mask, Balancing 0.5.1.
    Scene(std::uint32_t mask, bool fxp, bool small = false) : w(small) {
        // The same bytes go into rasenko3.exe and into `exeDigest` below; if the two differed,
        // `checkFiles` would refuse the source before a test reached its own subject.
        const Bytes program = fxp ? World::withFxp(w.programFor(mask)) : w.programFor(mask);
        const Text game = joinPath(kSource, u"Spiel");
        mem.put(joinPath(game, u"rasenko3.exe"), asString(program));
        // These files must fare differently in a test profile: the save game, the old Data.g4 and
        // the log must stay behind, while the league data must arrive unchanged.
        mem.put(joinPath(game, u"saves\\spielstand1.sav"), "a save game");
        mem.put(joinPath(game, u"Data.g4\\alt.sav"), "an old Data.g4");
        // `expectD61Profile` looks for this same text under Data.g4\Wappen, so a build has to
        // carry the crest over from Data.r3.
        mem.put(joinPath(game, u"Data.r3\\Wappen\\Heim.BMP"), "home club");
        mem.put(joinPath(game, u"Data.r3\\liga.dat"), "league data");
        mem.put(joinPath(game, u"spiel.log"), "a log");
        source = w.profile(mask);
        source.folder = kSource;
        source.exeDigest = textDigest(program);
        if (fxp) source.fxpFlags = 1, source.fxpVersion = u"1.50";
        const Text text = formatProfile(source);
        // The text is stored as its raw UTF-16 bytes. `size()` counts units of two bytes, so a
        // text of 100 units makes a file of 200 bytes.
        mem.put(joinPath(kSource, u"profil.txt"), std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
        mem.put(kArchive, asString(w.archive));
        mem.put(kBannerExe, asString(w.bannerProgram));
        // Both forms of the banner source are laid out, and a test picks one through
        // `build.bannerSource`. Picture i belongs to table row i, so both lists must keep the same
        // order.
        for (std::size_t i = 0; i < w.banners.size(); ++i)
            mem.put(joinPath(kBannerFolder, w.tables.banners[i].name), asString(w.banners[i]));
        build.rawArchive = kArchive;
        build.bannerSource = kBannerExe;
        // The script is made from the program without FXP, not from `program`, which may already
        // carry it.
        const std::string script = World::fxpScript(w.programFor(mask));
        // The script is captured by value because the callback is called long after this
        // constructor has returned. A request for the older script ends the build with a failure.
        build.fxpScript = [script](bool older) {
            require(!older, u"only 1.50");
            return script;
        };
        build.tables = &w.tables;
    }
    // The seam is a parameter so that a build can run over a failing seam while the checks go on
    // reading `mem` directly.
    ProfileSpace space(FileSeam& files) { return ProfileSpace{files, kData, nullptr, checkFiles}; }
    // The count rises when the builder calls the function, not when a test hands it over.
    std::function<Bytes()> data() {
        return [this] {
            ++fetched;
            return w.data;
        };
    }
    // Names of every kind are returned, staging folders too, so an empty result shows that a
    // failed build has cleaned up after itself.
    std::vector<Text> profileFolders() {
        std::vector<Text> out;
        if (auto l = mem.list(kProfiles))
            for (const FolderEntry& e : *l)
                if (joinPath(kProfiles, e.name) != kSource) out.push_back(e.name);
        return out;
    }
    // The marker keeps a file that is absent apart from one that is there but empty.
    std::string file(TextView path) const {
        const auto* n = mem.find(path);
        return n ? n->bytes : std::string("(missing)");
    }
};

// What every finished D6.1 profile holds, whichever way it was made.
void expectD61Profile(Scene& s, const Profile& made, std::uint32_t mask, bool fxp) {
    const Text game = joinPath(made.folder, u"Spiel");
    // The expected program has D6.1 first and FXP on top, although the source had FXP before D6.1
    // came; the builders must arrive at the same bytes.
    const Bytes after = fxp ? World::withFxp(s.w.programAfter(mask)) : s.w.programAfter(mask);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole programs.
    EXPECT_TRUE(s.file(joinPath(game, u"rasenko3.exe")) == asString(after)) << "program, mask " << mask;
    EXPECT_EQ(made.exeDigest, textDigest(after));
    EXPECT_TRUE(made.d61 && made.workshop);
    EXPECT_EQ(made.lock, 7u);
    EXPECT_EQ(made.fxpFlags, fxp ? 1u : 0u);
    // The file holds the digit 7 as one UTF-16 unit, the bytes 0x37 0x00. The zero is added as a
    // string of its own because a plain literal would end in front of it.
    EXPECT_EQ(s.file(joinPath(made.folder, u"Fixiert.txt")), "7" + std::string(1, '\0'));
    // The record is read back from the file system, since the returned one could be right while
    // the written one is not.
    const Profile loaded = loadProfile(s.mem, made.folder);
    EXPECT_TRUE(loaded.d61 && loaded.workshop);
    EXPECT_EQ(loaded.lock, 7u);
    EXPECT_EQ(loaded.exeDigest, made.exeDigest);
    for (std::size_t i = 0; i < s.w.banners.size(); ++i)
        EXPECT_EQ(s.file(joinPath(game, u"Banden\\" + s.w.tables.banners[i].name)), asString(s.w.banners[i]));
    EXPECT_EQ(s.file(joinPath(game, u"Data.g4\\LigaRLOs.sav")), "template east");
    EXPECT_EQ(s.file(joinPath(game, u"Data.g4\\Wappen\\Heim.BMP")), "home club");
    EXPECT_EQ(failureOf([&] { checkD61Profile(s.mem, made, {}, s.w.tables); }), std::nullopt);
}

}  // namespace

TEST(D61Build, TestProfileFromAProfile) {
    // Mask 0 is a source without Balancing; 0x00A5A5A5 sets 12 of the 24 low bits, so patches that
    // are on and off lie mixed. With and without FXP this makes four builds, each in a fresh
    // scene.
    for (std::uint32_t mask : {0u, 0x00A5A5A5u})
        for (bool fxp : {false, true}) {
            Scene s(mask, fxp);
            const Tree sourceBefore = treeOf(s.mem, kSource);
            std::atomic<int> progress{0};
            ProfileSpace space = s.space(s.mem);
            space.progress = &progress;
            Profile made;
            // ASSERT, because everything below reads `made.folder`, which is not filled when the
            // build fails.
            ASSERT_EQ(failureOf([&] {
                          made = buildD61TestProfile(space, s.source, u"Bundesliga D6.1 (Test)", s.build, s.data());
                      }),
                      std::nullopt)
                << mask << " " << fxp;
            EXPECT_EQ(made.name, u"Bundesliga D6.1 (Test)");
            EXPECT_TRUE(leafOf(made.folder).starts_with(u"RF-"));
            EXPECT_EQ(s.profileFolders(), std::vector<Text>{leafOf(made.folder)}) << "no staging folder left";
            EXPECT_EQ(progress.load(), 100);
            expectD61Profile(s, made, mask, fxp);
            const Text game = joinPath(made.folder, u"Spiel");
            // The folder itself must exist even though its save game must not come along:
            // `checkFiles` refuses a profile without it.
            EXPECT_TRUE(s.mem.find(joinPath(game, u"saves")) != nullptr);
            EXPECT_EQ(s.file(joinPath(game, u"saves\\spielstand1.sav")), "(missing)") << "saves starts empty";
            EXPECT_EQ(s.file(joinPath(game, u"Data.g4\\alt.sav")), "(missing)") << "the old Data.g4 stays behind";
            EXPECT_EQ(s.file(joinPath(game, u"spiel.log")), "(missing)");
            EXPECT_EQ(s.file(joinPath(game, u"Data.r3\\liga.dat")), "league data");
            EXPECT_EQ(treeOf(s.mem, kSource), sourceBefore) << "the source is only read";
        }
}

TEST(D61Build, TestProfileRefusedBeforeAnythingIsMade) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        Text message;
        // Whether the module data has been asked for by the time of the refusal. True marks the
        // faults that come to light after the download.
        bool fetched;
    };
    // The changes are made after the scene is built. They still reach the builder, because
    // `build.tables` points at `w.tables` and the files are read from `mem`; the R1 case relies on
    // this.
    const Case cases[] = {
        {"a workshop source", [](Scene& s) { s.source.workshop = true; },
         u"Bitte ein normales Ausgangsprofil auswählen. D6.1 bekommt eine eigene Kopie.", false},
        {"a source whose program is R1", [](Scene& s) { s.w.tables.r1 = s.source.exeDigest; },
         u"Bitte ein normales Ausgangsprofil auswählen. D6.1 bekommt eine eigene Kopie.", false},
        {"a source whose files are not its record's",
         [](Scene& s) { s.mem.put(joinPath(kSource, u"Spiel\\rasenko3.exe"), "MZ other"); },
         u"Prüfsumme stimmt nicht: rasenko3.exe", false},
        {"another banner program", [](Scene& s) { s.mem.put(kBannerExe, "MZ"); }, d61::kBannerProgramMismatch, false},
        {"another archive", [](Scene& s) { s.mem.put(kArchive, "PK"); }, d61::kRawArchiveMismatch, false},
        {"a banner folder with a picture missing",
         [](Scene& s) {
             // A folder has no single digest to compare up front as the banner program has, so the
             // missing picture is reported with its path, and after the data was fetched.
             s.build.bannerSource = kBannerFolder;
             s.mem.erase(joinPath(kBannerFolder, u"Bande01.bmp"));
         },
         u"Falsche Dateigröße oder Lesefehler: " + joinPath(kBannerFolder, u"Bande01.bmp"), true},
        {"module data that ends early", [](Scene& s) { s.w.data.resize(20); }, u"Ungültiges Datenfeld.", true},
    };
    for (const Case& c : cases) {
        Scene s(0, false);
        c.change(s);
        EXPECT_EQ(failureOf([&] { buildD61TestProfile(s.space(s.mem), s.source, u"T", s.build, s.data()); }),
                  c.message)
            << c.what;
        EXPECT_EQ(s.fetched, c.fetched ? 1 : 0) << c.what;
        // Staging folders would be listed here as well, so the refusal must leave nothing at all.
        EXPECT_EQ(s.profileFolders(), std::vector<Text>{}) << c.what;
    }
    // A download that fails ends the job with its message, before any folder is made.
    Scene s(0, false);
    // The failure is thrown inside the data function and has to come out of the builder with its
    // text unchanged.
    EXPECT_EQ(failureOf([&] {
                  buildD61TestProfile(s.space(s.mem), s.source, u"T", s.build, []() -> Bytes { fail(u"Netzfehler"); });
              }),
              u"Netzfehler");
    EXPECT_EQ(s.profileFolders(), std::vector<Text>{});
}

// The content callback of a new profile, inside `createProfile` as `buildSelected` runs it:
// the copied original, its save folder, the content before (Balancing, FXP), then D6.1.
Profile buildNewProfile(Scene& s, FileSeam& files, std::uint32_t mask, bool fxp) {
    ProfileSpace space = s.space(files);
    Profile draft = s.w.profile(mask);
    draft.name = u"Neue Karriere";
    draft.source = kOriginal;
    const Bytes program = fxp ? World::withFxp(s.w.programFor(mask)) : s.w.programFor(mask);
    if (fxp) draft.fxpFlags = 1, draft.fxpVersion = u"1.50";
    // The draft carries the digest of the program before D6.1. The content step has to replace it,
    // as `expectD61Profile` compares with the digest of the finished program.
    draft.exeDigest = textDigest(program);
    // The module data is handed over as finished bytes here, so nothing is fetched while the
    // profile is being made.
    const ProfileCallback content = d61ContentCallback(space, s.build, s.w.data, [](int) { return std::nullopt; });
    return createProfile(space, draft, [&](Profile& p) {
        const Text game = joinPath(p.folder, u"Spiel");
        require(files.createFolder(game), u"Arbeitsordner konnte nicht erstellt werden.");
        copyGameTree(files, game, kOriginal, false, kCopyEverything, nullptr);
        // The scenes put no rasenko3.exe under `kOriginal`, so the name is still free after the
        // copy.
        require(files.writeNewFile(joinPath(game, u"rasenko3.exe"), asString(program)), u"Neue Datei nicht anlegbar.");
        require(files.createFolder(joinPath(game, u"saves")), u"Arbeitsordner konnte nicht erstellt werden.");
        // Runs last, because it works on a game folder that already holds the program described by
        // the record.
        content(p, game);
    });
}

TEST(D61Build, NewProfileContentStep) {
    for (std::uint32_t mask : {0u, 0x00FFFF00u})
        for (bool fxp : {false, true}) {
            Scene s(mask, fxp);
            // The pictures come from the folder here and from the banner program in the test
            // above, so both sources are built from.
            s.build.bannerSource = kBannerFolder;
            // On this path the game is copied from `kOriginal`, so the crest and the league data
            // have to lie there; those of the source profile play no part.
            s.mem.put(joinPath(kOriginal, u"Data.r3\\Wappen\\Heim.BMP"), "home club");
            s.mem.put(joinPath(kOriginal, u"Data.r3\\liga.dat"), "league data");
            Profile made;
            ASSERT_EQ(failureOf([&] { made = buildNewProfile(s, s.mem, mask, fxp); }), std::nullopt) << mask << " " << fxp;
            expectD61Profile(s, made, mask, fxp);
        }

    // The step's own progress climbs to 100; as the callback of a build it stays between
    // the steps before it and the build's end.
    {
        Scene s(0, false);
        const Text game = joinPath(kSource, u"Spiel");
        // The step is run directly on the source's game folder, and it refuses a Data.g4 that
        // already exists, so the old one has to go first.
        s.mem.erase(joinPath(game, u"Data.g4"));
        Profile work = s.source;
        std::vector<int> seen;
        ASSERT_EQ(failureOf([&] {
                      applyD61Content(s.mem, work, game, s.build, s.w.data, [](int) { return std::nullopt; },
                                      [&](int p) { seen.push_back(p); });
                  }),
                  std::nullopt);
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.front(), 30);
        EXPECT_EQ(seen.back(), 100);
    }
    {
        Scene s(0, false);
        std::atomic<int> progress{0};
        ProfileSpace space = s.space(s.mem);
        space.progress = &progress;
        Profile work = s.source;
        s.mem.erase(joinPath(kSource, u"Spiel\\Data.g4"));
        // The callback is made and called at once, without `createProfile` around it, so 96 is the
        // last value the step itself stores.
        d61ContentCallback(space, s.build, s.w.data, [](int) { return std::nullopt; })(work, joinPath(kSource, u"Spiel"));
        EXPECT_EQ(progress.load(), 96);
    }

    // Only on this path can the copied game bring a "Data.g4" of its own.
    Scene s(0, false);
    s.mem.put(joinPath(kOriginal, u"Data.g4\\liga.sav"), "an old Data.g4");
    // The refusal comes from inside the `createProfile` callback, after the game was copied, so
    // the empty listing below also shows that the started folder was removed.
    EXPECT_EQ(failureOf([&] { buildNewProfile(s, s.mem, 0, false); }), u"Data.g4 muss neu angelegt werden.");
    EXPECT_EQ(s.profileFolders(), std::vector<Text>{});
}

// Every seam call of both builders failing in turn: no profile, or exactly the complete one
// (in the scaled-down layout, so that the hundreds of builds stay quick).
TEST(D61Build, EveryFailedSeamCallLeavesNoProfile) {
    for (int path = 0; path < 2; ++path) {
        // Mask 0x3 switches on two patches and the third argument selects the small world. One
        // scene serves all runs of a path, so each run has to find it as the first one did.
        Scene s(0x3, true, true);
        s.mem.put(joinPath(kOriginal, u"Data.r3\\liga.dat"), "league data");
        auto run = [&](FileSeam& files) {
            return path == 0 ? buildD61TestProfile(s.space(files), s.source, u"T", s.build, s.data())
                             : buildNewProfile(s, files, 0x3, true);
        };
        // A run without failures supplies the tree that every surviving profile is measured
        // against. It is erased again so that the failing runs start with the source alone.
        const Profile done = run(s.mem);
        Tree complete = treeOf(s.mem, done.folder);
        s.mem.erase(done.folder);
        const Tree sourceBefore = treeOf(s.mem, kSource);
        std::uint64_t ended = 0;
        const std::uint64_t points = r3test::crash::failEachCallInTurn(
            s.mem,
            [&] {
                // Removes what a run left, complete or not, so that the next one does not count it
                // as its own.
                for (const Text& f : s.profileFolders()) s.mem.erase(joinPath(kProfiles, f));
            },
            [&](FileSeam& seam) { run(seam); },
            [&](std::uint64_t) {
                EXPECT_EQ(treeOf(s.mem, kSource), sourceBefore) << "the source changed";
                const std::vector<Text> left = s.profileFolders();
                // No folder means that the build gave up and cleaned up, which is one of the two
                // allowed ends. The return leaves this check, not the test.
                if (left.empty()) return;
                ASSERT_EQ(left.size(), 1u);
                ASSERT_TRUE(left[0].starts_with(u"RF-")) << "left behind: " << toUtf8(left[0]);
                // Counts the runs that made a profile although a call had failed; these must equal
                // the reference in every file.
                ++ended;
                const Tree now = treeOf(s.mem, joinPath(kProfiles, left[0]));
                EXPECT_TRUE(now == complete) << "a half-built profile";
                // Names the paths behind a mismatch. Two loops are needed: this one finds lost or
                // changed files, the next one files that the reference lacks.
                for (const auto& [k, v] : complete)
                    if (!now.count(k) || now.at(k) != v) ADD_FAILURE() << "differs: " << toUtf8(k);
                for (const auto& [k, v] : now)
                    if (!complete.count(k)) ADD_FAILURE() << "extra: " << toUtf8(k);
            });
        std::cout << "[ points ] D6.1 " << (path == 0 ? "test profile" : "new profile") << ": " << points
                  << " seam calls failed in turn, " << ended << " ended complete\n";
        // Guards against a run that proves nothing, for instance when the builder's calls do not
        // go through the failing seam.
        EXPECT_GT(points, 100u);
    }
}
