// The game copy on real folders under Wine: exclusions per mode, attributes, path length,
// coat-of-arms twins, the free-space check, progress; and a plain profile built from a
// generated installation.
#include "launcher/base/files.h"
#include "launcher/install/game_copy.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/profile_list.h"
#include "tests/launcher/profiles/transactions_fixture.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>

using namespace launcher;
using namespace r3test;

namespace {

// Runs the game copy and the profile build on real folders and checks which files arrive, where
// and with which attributes, and what is said when a run stops. copyGameTree first walks the
// source, which creates folders and can refuse a link or too little space before a file is copied;
// the copies then go through a seam, which FaultSeam wraps to fake the free space. The last tests
// drive buildSelected, which completes a draft and yields a finished profile. Each test works in a
// folder of its own name, and read-only bits are cleared again so that the folders can be emptied.
fs::path world() { return binaryDir() / "world" / "installations"; }

// treeOf marks folders with a trailing slash, and they are dropped here. An empty result therefore
// means that no file was copied, though folders may exist.
std::set<std::string> filesOf(const fs::path& root) {
    std::set<std::string> out;
    for (auto& [rel, bytes] : treeOf(root))
        if (rel.back() != '/') out.insert(rel);
    return out;
}

// One file per rule of the exclusion lists, at the top and one level down.
void makeMixedSource(const fs::path& s) {
    // Each file holds its own relative path as content, so a copy can be checked against its name
    // alone. SAVES2, sub/saves and sub/rasenko3.exe are near misses: they stay in every mode,
    // because those rules match a whole name at the top level. The names in mixed case show that
    // case does not matter to the rules.
    for (const char* rel : {"saves/a.sav", "SAVES2/b.sav", "rasenko3.exe", "D3D_DLL.dll", "rasenko3.original-v1.40.exe",
                            "R3-Balancing-Backups/x/rasenko3.exe", "r3real.dll", "HDAssets/m.tsv", "R3HD.ini",
                            "r3hd.dll", "R3HD.LOG", "R3HD-alt/x.txt", "r3hd-notes.txt", "ddraw.dll",
                            "DDrawCompat-rasenko3.ini", "ddrawcompat.ini", "ddraw.ini", "DDrawCompatOverlay.ini",
                            "ddrawcompatoverlay-rasenko3.ini", "Spiel.LNK", "unins000.exe", "UNINS000.DAT",
                            "Data.g4/liga.bin", "sub/saves/c.sav", "sub/unins.txt", "sub/rasenko3.exe",
                            "Data/x.rk3", "Data/spiel.log", "Data/spiel.lock", "Data/keep.dat", "gl.cfg"})
        putFile(s / rel, rel);
}

// One run of the copy and what it leaves out. In these rows the wrapper flag matters only for
// kCopyOriginal, where it also drops the six ddraw files; kCopyEverything with the flag still
// copies the whole source.
struct ModeCase {
    int mode;
    bool wrapper;
    std::set<std::string> absent;   // relative paths that must not be copied
};

TEST(GameCopyTest, EachModeLeavesOutExactlyItsEntries) {
    const fs::path root = freshFolder("copy-modes");
    makeMixedSource(root / "Quelle");
    const std::set<std::string> all = filesOf(root / "Quelle");
    const std::set<std::string> originalRules = {
        "saves/a.sav", "rasenko3.exe", "D3D_DLL.dll", "rasenko3.original-v1.40.exe",
        "R3-Balancing-Backups/x/rasenko3.exe", "r3real.dll", "HDAssets/m.tsv", "R3HD.ini", "r3hd.dll", "R3HD.LOG",
        "R3HD-alt/x.txt", "r3hd-notes.txt", "Spiel.LNK", "unins000.exe", "UNINS000.DAT"};
    std::set<std::string> withWrapper = originalRules;
    for (const char* w : {"ddraw.dll", "DDrawCompat-rasenko3.ini", "ddrawcompat.ini", "ddraw.ini",
                          "DDrawCompatOverlay.ini", "ddrawcompatoverlay-rasenko3.ini"})
        withWrapper.insert(w);
    const ModeCase cases[] = {
        {kCopyOriginal, false, originalRules},
        {kCopyOriginal, true, withWrapper},
        {kCopyProfileGame, false, {"saves/a.sav"}},
        {kCopyEverything, true, {}},
        {kCopyLeagueTest, false,
         {"saves/a.sav", "Data.g4/liga.bin", "Data/x.rk3", "Data/spiel.log", "Data/spiel.lock", "R3HD.LOG"}},
    };
    int i = 0;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.wrapper ? " with wrapper" : ""));
        const fs::path target = root / ("Ziel" + std::to_string(i++)) / "Spiel";
        fs::create_directories(target);
        FaultSeam seam(realFileSeam());
        seam.freeSpaceOverride = 1ull << 40;   // the HD reserve must not depend on this disk
        copyGameTree(seam, textOf(target), textOf(root / "Quelle"), c.wrapper, c.mode, nullptr);
        std::set<std::string> expected;
        for (const std::string& f : all)
            if (!c.absent.count(f)) expected.insert(f);
        EXPECT_EQ(filesOf(target), expected);
        // An excluded folder is not even created.
        EXPECT_EQ(fs::exists(target / "saves"), c.absent.count("saves/a.sav") == 0);
        for (const std::string& f : expected) EXPECT_EQ(getFile(target / f), f);
    }
}

TEST(GameCopyTest, CopiesArriveWritableAndNeverReplaceAFile) {
    const fs::path root = freshFolder("copy-attrs");
    putFile(root / "Quelle" / "Data" / "fest.dat", "read-only in the source");
    ASSERT_TRUE(SetFileAttributesW((root / "Quelle" / "Data" / "fest.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    const fs::path target = root / "Ziel";
    fs::create_directories(target);
    copyGameTree(realFileSeam(), textOf(target), textOf(root / "Quelle"), false, kCopyEverything, nullptr);
    const DWORD a = GetFileAttributesW((target / "Data" / "fest.dat").c_str());
    // A Windows file copy takes the attributes along; files in the target must lose this bit, or
    // later writes to them would fail.
    EXPECT_EQ(a & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW((root / "Quelle" / "Data" / "fest.dat").c_str(), FILE_ATTRIBUTE_NORMAL);

    // A name collision in the target is an error, not a silent replacement.
    fs::remove(target / "Data" / "fest.dat");
    putFile(target / "Data" / "fest.dat", "already there");
    // The message names the source file, not the one in the way. The check after it makes sure
    // that the refused copy did not touch the bytes already there.
    EXPECT_EQ(failureText([&] {
                  copyGameTree(realFileSeam(), textOf(target), textOf(root / "Quelle"), false, kCopyEverything, nullptr);
              }),
              "Kopieren fehlgeschlagen: " + toUtf8(textOf(root / "Quelle" / "Data" / "fest.dat")));
    EXPECT_EQ(getFile(target / "Data" / "fest.dat"), "already there");
}

// The real seam copies a batch on several threads: every file arrives whole with its
// attributes made plain where asked, each success is reported once, and a failure is
// reported as the first failed copy in list order, with every copy before it done.
TEST(GameCopyTest, ParallelBatchCopiesEveryFileAndReportsTheFirstFailureInListOrder) {
    const fs::path root = freshFolder("copy-batch");
    fs::create_directories(root / "Ziel");
    std::vector<FileCopy> batch;
    std::vector<std::string> contents;
    for (int i = 0; i < 120; ++i) {
        const std::string name = "datei" + std::to_string(i) + ".dat";
        // Sizes jump between neighbours, so threads can finish out of list order: file 37 gets
        // 293004 letters, file 38 only 923, since 38 * 7919 = 300922 wraps at 300000. The number
        // at the end makes each content unique, so swapped copies would show.
        contents.push_back(std::string(std::size_t(1) + (i * 7919) % 300000, static_cast<char>('a' + i % 26)) +
                           std::to_string(i));
        putFile(root / "Quelle" / name, contents.back());
        // Read-only sources: most of them to be made plain, some to stay as the system's copy
        // keeps them (every other one of those hidden as well).
        const bool readOnly = i % 10 == 3 || i % 10 == 7;
        if (readOnly) {
            // In each run of 20 files, 3 and 13 ask for plain attributes, 7 and 17 keep theirs,
            // and 13 and 17 are hidden too. So copy 13 must lose both bits, 17 must keep both, and
            // 7 stays read-only but visible.
            const DWORD bits = FILE_ATTRIBUTE_READONLY | (i % 20 == 17 || i % 20 == 13 ? FILE_ATTRIBUTE_HIDDEN : 0);
            ASSERT_TRUE(SetFileAttributesW((root / "Quelle" / name).c_str(), bits));
        }
        batch.push_back({textOf(root / "Quelle" / name), textOf(root / "Ziel" / name), i % 10 == 3});
    }
    // The callback runs on the copying threads, so the lock guards the shared vector; without it
    // two push_back calls could collide. The returned value is the index of the failed copy, or
    // nothing when all succeeded.
    auto run = [&](std::vector<std::size_t>& reported) {
        std::mutex m;
        return realFileSeam().copyFiles(batch, [&](std::size_t i) {
            std::lock_guard<std::mutex> lock(m);
            reported.push_back(i);
        });
    };
    std::vector<std::size_t> reported;
    EXPECT_EQ(run(reported), std::nullopt);
    // Reports come in whatever order the threads finish. Sorted, they must equal 0 to 119, which
    // catches a missing index and a repeated one alike.
    std::sort(reported.begin(), reported.end());
    std::vector<std::size_t> everyOne(batch.size());
    std::iota(everyOne.begin(), everyOne.end(), 0);
    EXPECT_EQ(reported, everyOne);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const fs::path copy = root / "Ziel" / ("datei" + std::to_string(i) + ".dat");
        EXPECT_EQ(getFile(copy), contents[i]) << i;
        const DWORD a = GetFileAttributesW(copy.c_str());
        EXPECT_EQ((a & FILE_ATTRIBUTE_READONLY) != 0, i % 10 == 7) << i;
        EXPECT_EQ((a & FILE_ATTRIBUTE_HIDDEN) != 0, i % 20 == 17) << i;
        EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(root / "Quelle" / ("datei" + std::to_string(i) + ".dat")))
            << i;
    }
    // Starting at 7 in steps of 10 hits exactly the copies that kept their read-only bit. Windows
    // refuses to delete such files, so the bit has to go before the folder is emptied for the
    // second run.
    for (std::size_t i = 7; i < batch.size(); i += 10) SetFileAttributesW(wide(batch[i].to).c_str(), FILE_ATTRIBUTE_NORMAL);

    // Two sources gone: the earlier one is the answer, whichever thread met which first.
    clearFolder(root / "Ziel");
    fs::create_directories(root / "Ziel");
    fs::remove(root / "Quelle" / "datei40.dat");
    fs::remove(root / "Quelle" / "datei90.dat");
    reported.clear();
    EXPECT_EQ(run(reported), std::optional<std::size_t>(40));
    // A set as large as the list proves that no index was reported twice. Copies after 40 may or
    // may not have run when the failure came, so only those before it are required.
    std::set<std::size_t> done(reported.begin(), reported.end());
    EXPECT_EQ(done.size(), reported.size()) << "a copy reported twice";
    EXPECT_FALSE(done.count(40) || done.count(90));
    for (std::size_t i : done) SetFileAttributesW(wide(batch[i].to).c_str(), FILE_ATTRIBUTE_NORMAL);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_TRUE(done.count(i)) << i;
        EXPECT_EQ(getFile(root / "Ziel" / ("datei" + std::to_string(i) + ".dat")), contents[i]) << i;
    }
    for (int i = 0; i < 120; ++i)
        if ((i % 10 == 3 || i % 10 == 7) && i != 40 && i != 90)
            SetFileAttributesW((root / "Quelle" / ("datei" + std::to_string(i) + ".dat")).c_str(), FILE_ATTRIBUTE_NORMAL);
    clearFolder(root);
}

TEST(GameCopyTest, DestinationsLongerThan257CharactersStopTheCopy) {
    const fs::path root = freshFolder("copy-long");
    const fs::path target = root / "Z";
    fs::create_directories(target);
    // Counts the target path plus its separator. With base = 100, the folder "dir" and its
    // separator take 4 more, so 153 letters end at 257 characters and 154 at 258.
    const std::size_t base = textOf(target).size() + 1;   // "target\"
    ASSERT_LT(base + 40, 257u);
    // Names that make the destination exactly 257 and 258 characters long.
    const std::string ok(257 - base - 4, 'a'), tooLong(258 - base - 4, 'b');   // after "dir\\"
    putFile(root / "Q1" / "dir" / ok, "fits");
    copyGameTree(realFileSeam(), textOf(target), textOf(root / "Q1"), false, kCopyEverything, nullptr);
    EXPECT_EQ(textOf(target / "dir" / ok).size(), 257u);
    EXPECT_TRUE(fs::exists(target / "dir" / ok));

    // The target Y is as long as Z, so the same base holds. The source path is one character
    // longer than the destination, 259, which still fits the classic Windows limit of 260 with its
    // ending zero, so the copy's own length rule is what stops it.
    putFile(root / "Q2" / "dir" / tooLong, "too long");
    const fs::path target2 = root / "Y";
    fs::create_directories(target2);
    EXPECT_EQ(failureText([&] {
                  copyGameTree(realFileSeam(), textOf(target2), textOf(root / "Q2"), false, kCopyEverything, nullptr);
              }),
              "Profilpfad zu lang: dir\\" + tooLong);
    EXPECT_FALSE(fs::exists(target2 / "dir" / tooLong));
}

TEST(GameCopyTest, LinksInTheSourceStopTheWalk) {
    const fs::path root = freshFolder("copy-link");
    putFile(root / "Quelle" / "Data" / "a.dat", "a");
    makeFolderLink(root / "Quelle" / "Data" / "weg", root / "anderswo");
    fs::create_directories(root / "Ziel");
    EXPECT_EQ(failureText([&] {
                  copyGameTree(realFileSeam(), textOf(root / "Ziel"), textOf(root / "Quelle"), false, kCopyEverything,
                               nullptr);
              }),
              "Unlesbarer Pfad oder Verknüpfung: Data\\weg");
    // Not even a.dat is copied: the link is refused while the tree is being walked, before the
    // copying starts. Folders made by the walk would not show here.
    EXPECT_TRUE(filesOf(root / "Ziel").empty());
}

TEST(GameCopyTest, CoatOfArmsTwinsSplitBetweenGameAndVariants) {
    // Which of the two names is found first depends on the enumeration: make both
    // orders by giving the twins in either order of creation, and check the rule by name.
    struct Case {
        const char* first;
        const char* second;
    };
    // In the first two pairs one name ends in exactly ".bmp", and that one lands in the game
    // whatever the order. In the third neither does, so the one found first stays.
    for (Case c : {Case{"Verein01.bmp", "verein01.BMP"}, Case{"verein01.BMP", "Verein01.bmp"},
                   Case{"WAPPEN.BMP", "wappen.Bmp"}}) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        const fs::path root = freshFolder("copy-arms");
        const fs::path src = root / "Quelle" / "Data.r3" / "Wappen";
        putFile(src / c.first, c.first);
        // Through Windows calls the second name would open the first file again, because the two
        // differ only in case. The shell creates it as a separate file on the Unix side, again
        // with its own name as content.
        unix_shell("printf %s '" + std::string(c.second) + "' > '" + unix_path(src / c.second) + "'");
        putFile(root / "Quelle" / "Data.g1" / "WAPPEN" / "solo.BMP", "solo");
        // The variants folder appears beside the game folder, not inside it, so the game needs a
        // parent of its own here.
        const fs::path game = root / "Profil" / "Spiel";
        fs::create_directories(game);
        for (int mode : {kCopyOriginal, kCopyLeagueTest}) {
            SCOPED_TRACE(mode);
            // Both folders are emptied between the modes because the copy does not replace
            // existing files; twins left by the first mode would get in the way of the second.
            clearFolder(game);
            clearFolder(root / "Profil" / "Wappen-Varianten");
            fs::create_directories(game);
            copyGameTree(realFileSeam(), textOf(game), textOf(root / "Quelle"), false, mode, nullptr);
            // The enumeration order decides which one is "later".
            std::vector<std::string> order;
            for (auto& e : fs::directory_iterator(src)) order.push_back(e.path().filename().string());
            ASSERT_EQ(order.size(), 2u);
            const std::string& later = order[1];
            const std::string& earlier = order[0];
            // The later twin takes the place in the game only if it ends in exactly ".bmp". With
            // Verein01.bmp found first and verein01.BMP second, the later one goes to the
            // variants; the other way round it wins, so Verein01.bmp is in the game both times.
            // The size test keeps the subtraction from wrapping on a name shorter than four
            // characters.
            const bool laterWins = later.size() >= 4 && later.substr(later.size() - 4) == ".bmp";
            const std::string inGame = laterWins ? later : earlier;
            const std::string inVariants = laterWins ? earlier : later;
            EXPECT_EQ(getFile(game / "Data.r3" / "Wappen" / inGame), inGame);
            EXPECT_EQ(getFile(root / "Profil" / "Wappen-Varianten" / "Data.r3" / "Wappen" / inVariants), inVariants);
            EXPECT_EQ(filesOf(game / "Data.r3" / "Wappen").size(), 1u);
            EXPECT_EQ(getFile(game / "Data.g1" / "WAPPEN" / "solo.BMP"), "solo");
        }
    }
}

// Twins are told apart by Windows' own case rule, beyond Latin-1 too: "Ŝ" and "ŝ" are one
// name to Windows, so they cannot both land in the game folder.
TEST(GameCopyTest, CoatOfArmsTwinsBeyondLatin1AreSplitToo) {
    const fs::path root = freshFolder("copy-arms-wide");
    const fs::path src = root / "Quelle" / "Data.r3" / "Wappen";
    putFile(src / fs::path(u"\u015Ctadt.bmp"), "upper");
    // The second twin only the Unix side can make; its name is spelled in octal UTF-8
    // because the command line reaches the shell byte by byte.
    unix_shell("cd '" + unix_path(src) + "' && printf lower > $(printf '\\305\\235tadt.bmp')");
    const fs::path game = root / "Profil" / "Spiel";
    fs::create_directories(game);
    copyGameTree(realFileSeam(), textOf(game), textOf(root / "Quelle"), false, kCopyOriginal, nullptr);
    const Tree inGame = treeOf(game / "Data.r3" / "Wappen");
    const Tree inVariants = treeOf(root / "Profil" / "Wappen-Varianten" / "Data.r3" / "Wappen");
    ASSERT_EQ(inGame.size(), 1u);
    ASSERT_EQ(inVariants.size(), 1u);
    // Both names end in ".bmp" and either may be found first, so only the split is checked: one
    // content in each folder, neither lost nor doubled.
    const std::string both = inGame.begin()->second + inVariants.begin()->second;
    EXPECT_TRUE(both == "upperlower" || both == "lowerupper") << both;
}

TEST(GameCopyTest, FreeSpaceIsCheckedBeforeTheFirstFileWithTheHdReserve) {
    const fs::path root = freshFolder("copy-space");
    putFile(root / "Quelle" / "Data" / "a.dat", std::string(1000, 'a'));
    putFile(root / "Quelle" / "b.dat", std::string(234, 'b'));
    struct Case {
        int mode;
        bool wrapper;
        std::uint64_t available;
        bool fits;
    };
    // The two source files hold 1234 bytes together. For an original with the wrapper flag
    // 620000000 bytes are added to the need, so 620001234 available bytes are refused and
    // 620001235 are enough.
    const Case cases[] = {
        {kCopyOriginal, false, 1235, true},
        {kCopyOriginal, false, 1234, false},   // required must be below what is available
        {kCopyOriginal, true, 620001234, false},
        {kCopyOriginal, true, 620001235, true},
        {kCopyProfileGame, true, 1235, true},  // the reserve is for new profiles from an original only
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        const fs::path target = root / ("Ziel" + std::to_string(i++));
        fs::create_directories(target);
        FaultSeam seam(realFileSeam());
        seam.freeSpaceOverride = c.available;
        if (c.fits) {
            EXPECT_NO_THROW(copyGameTree(seam, textOf(target), textOf(root / "Quelle"), c.wrapper, c.mode, nullptr));
            EXPECT_EQ(filesOf(target).size(), 2u);
        } else {
            EXPECT_EQ(failureText([&] {
                          copyGameTree(seam, textOf(target), textOf(root / "Quelle"), c.wrapper, c.mode, nullptr);
                      }),
                      "Zu wenig freier Speicher für eine separate Spielkopie.");
            EXPECT_TRUE(filesOf(target).empty());           // no file copied
            EXPECT_TRUE(fs::is_directory(target / "Data"));  // only the folders of the walk
        }
    }
}

TEST(GameCopyTest, ProgressRisesByBytesAndStaysAtSixForAnEmptySource) {
    struct Case {
        int mode;
        std::uint64_t copied, total;
        int expected;
    };
    // The copy of an original runs from 6 to 50: 99 of 100 gives 6 + 44 * 99 / 100 = 49.56, cut to
    // 49. A profile's game runs up to 80. A total of 0 gives 6 instead of a division by zero, the
    // row with 600000000000 needs 64-bit arithmetic, and kCopyEverything answers -1 because it has
    // no share of the progress.
    for (Case c : {Case{kCopyOriginal, 0, 0, 6}, Case{kCopyOriginal, 0, 100, 6}, Case{kCopyOriginal, 100, 100, 50},
                   Case{kCopyOriginal, 99, 100, 49}, Case{kCopyProfileGame, 100, 100, 80},
                   Case{kCopyProfileGame, 1, 3, 30}, Case{kCopyLeagueTest, 50, 100, 28},
                   Case{kCopyOriginal, 600000000000ull, 600000000000ull, 50}, Case{kCopyEverything, 1, 1, -1}})
        EXPECT_EQ(copyProgress(c.mode, c.copied, c.total), c.expected) << c.mode << " " << c.copied << "/" << c.total;

    const fs::path root = freshFolder("copy-progress");
    fs::create_directories(root / "Leer");
    fs::create_directories(root / "Ziel");
    std::atomic<int> progress{6};
    copyGameTree(realFileSeam(), textOf(root / "Ziel"), textOf(root / "Leer"), false, kCopyOriginal, &progress);
    EXPECT_EQ(progress.load(), 6);
    putFile(root / "Voll" / "a", std::string(10, 'a'));
    putFile(root / "Voll" / "b", std::string(30, 'b'));
    fs::create_directories(root / "Ziel2");
    copyGameTree(realFileSeam(), textOf(root / "Ziel2"), textOf(root / "Voll"), false, kCopyProfileGame, &progress);
    EXPECT_EQ(progress.load(), 80);
}

// A plain profile from the generated GOG installation: complete, listed, and the
// installation unchanged byte for byte.
TEST(GameCopyTest, PlainProfileFromAnInstallationIsCompleteAndLeavesTheOriginal) {
    const fs::path root = freshFolder("build-plain");
    const fs::path data = root / "Rasenko3-HD-Fan";
    for (const char* name : {"gog", "cd-hd-1.0.13"}) {
        SCOPED_TRACE(name);
        const fs::path install = world() / name;
        ASSERT_TRUE(fs::is_directory(install)) << "test world missing: " << install;
        const Tree before = treeOf(install);
        // The new profile's saves come from this separate folder, which is passed to the build,
        // and not from the installation's own saves.
        putFile(root / "Spielstaende" / "eigen.sav", "my own save");

        std::atomic<int> progress{0};
        ProfileSpace space = launcherSpace(textOf(data), &progress);
        Profile draft;
        draft.name = fromUtf8(std::string("Neu ") + name);
        draft.source = textOf(install);
        draft.hdMode = false;
        draft.balancingMask = 0;
        draft.lock = 3;
        Profile made = buildSelected(space, draft, textOf(root / "Spielstaende"), nullptr, true, nullptr);

        EXPECT_EQ(progress.load(), 100);
        // The build completes the caller's draft as well as returning a profile: folder and digest
        // were not set above, and both objects agree afterwards.
        EXPECT_EQ(draft, made);
        EXPECT_NO_THROW(checkProfileFiles(made));
        const fs::path game = pathOf(made.folder) / "Spiel";
        EXPECT_EQ(made.exeDigest, fileSha256(textOf(install / "rasenko3.exe")));
        EXPECT_EQ(getFile(game / "saves" / "eigen.sav"), "my own save");
        EXPECT_FALSE(fs::exists(game / "saves" / "Spielstand1.sav"));   // the original's saves stay there
        EXPECT_FALSE(fs::exists(game / "unins000.exe"));
        EXPECT_FALSE(fs::exists(game / "RASENKO 3.lnk"));
        EXPECT_FALSE(fs::exists(game / "HDAssets"));
        EXPECT_EQ(getFile(game / "Data.r3" / "Wappen" / "Verein02.bmp"),
                  getFile(install / "Data.r3" / "Wappen" / "Verein02.bmp"));
        EXPECT_EQ(loadProfile(made.folder), made);
        EXPECT_EQ(made.lock, 3u);
        EXPECT_TRUE(treeOf(install) == before) << "the installation changed";   // too big to print

        ProfileList list = readProfileList(textOf(data), leafOf(made.folder));
        // On the second pass the first profile is still in the data folder, so both must be
        // readable for this count to be 0. The leaf name chooses the selected entry, and its index
        // is checked against the size before it is used.
        EXPECT_EQ(list.skipped, 0u);
        ASSERT_LT(list.selected, list.profiles.size());
        EXPECT_EQ(list.profiles[list.selected], made);
    }
}

TEST(GameCopyTest, BuildRefusesUnknownMasksAndSourcesAndKeepsTheDraft) {
    const fs::path root = freshFolder("build-refused");
    const fs::path data = root / "Rasenko3-HD-Fan";
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = u"Neu";
    draft.source = textOf(world() / "gog");
    draft.hdMode = false;
    draft.balancingMask = 0x400000;
    const Profile kept = draft;
    EXPECT_EQ(failureText([&] { buildSelected(space, draft, u"", nullptr, true, nullptr); }), "Unbekannte Auswahl.");
    draft.balancingMask = 0;
    draft.source = textOf(world() / "gog-modded-no-original");
    EXPECT_EQ(failureText([&] { buildSelected(space, draft, u"", nullptr, true, nullptr); }).rfind("Keine geprüfte Original-EXE", 0),
              0u);
    draft.source = kept.source;
    // A content step that fails removes the staged profile.
    EXPECT_EQ(failureText([&] {
                  // The step runs on a profile that is already staged, so its exception has to
                  // undo files on disk; the last check accepts a missing or an empty Profile
                  // folder.
                  buildSelected(space, draft, u"", nullptr, true, [](Profile&, TextView) { fail(u"Mod-Fehler."); });
              }),
              "Mod-Fehler.");
    // The test changed mask and source itself and has now put both back, so a difference left over
    // would come from a failed build writing to the draft. Only a successful build may change it.
    draft.balancingMask = kept.balancingMask;
    EXPECT_EQ(draft, kept);
    EXPECT_TRUE(!fs::exists(data / "Profile") || fs::is_empty(data / "Profile"));
}

}  // namespace
