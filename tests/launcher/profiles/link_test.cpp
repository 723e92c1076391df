// Unix links under Wine, made on the Unix side: a link to a file looks like a plain file
// there (attributes 0x20, no reparse tag), and deleting, moving or reading it reaches the
// file it points to. No step of the profiles may touch a file outside the data folder
// through one: every test keeps a canary outside and checks it after each step.
// Also the folder names that Win32 path normalisation changes ("RF-x " and "RF-x.").
#include "launcher/base/sha256.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/trash_commands.h"
#include "tests/launcher/profiles/transactions_fixture.h"

using namespace launcher;
using namespace r3test;

namespace {

struct LinkTest : ::testing::Test {
    fs::path root, data, outside;
    FileSeam& files = realFileSeam();
    ProfileSpace space{files, u"", nullptr, checkTestProfile};
    void SetUp() override {
        root = freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data = root / "Daten";
        outside = root / "draussen";
        space.dataFolder = textOf(data);
        putFile(outside / "kanarie.sav", "the user's real save");
    }
    void TearDown() override { expectCanary(); }
    void expectCanary() const {
        EXPECT_EQ(getFile(outside / "kanarie.sav"), "the user's real save") << "a file outside the data folder changed";
    }
    // A Unix link at `link` to the canary.
    void linkToCanary(const fs::path& link) const {
        fs::create_directories(link.parent_path());
        unix_shell("ln -s '" + unix_path(outside / "kanarie.sav") + "' '" + unix_path(link) + "'");
    }
    // The standard library of this toolchain sees a Unix link only as what it points to.
    bool isUnixLink(const fs::path& p) const {
        return unixTest("-L '" + unix_path(p) + "'");
    }
    bool goneOnUnix(const fs::path& p) const { return unixTest("! -e '" + unix_path(p) + "' -a ! -L '" + unix_path(p) + "'"); }
    static bool unixTest(const std::string& condition) {
        const fs::path marker = binaryDir() / "ptmp" / ("unix-test-" + std::to_string(GetCurrentProcessId()));
        std::error_code ec;
        fs::remove(marker, ec);
        unix_shell("if test " + condition + "; then echo yes > '" + unix_path(marker) + "'; else echo no > '" +
                  unix_path(marker) + "'; fi");
        const bool yes = getFile(marker) == "yes\n";
        fs::remove(marker, ec);
        return yes;
    }
    fs::path live(const std::string& name = "RF-1-1") const { return data / "Profile" / name; }
    fs::path backup(const std::string& name = "RF-1-1") const { return data / "Profil-Sicherungen" / name; }
};

TEST_F(LinkTest, RemovalTakesFileLinksAsLinksAndKeepsWhatTheyPointTo) {
    const fs::path doomed = root / "weg";
    putFile(doomed / "a.txt", "a");
    linkToCanary(doomed / "sub" / "spielstand.sav");
    EXPECT_TRUE(removeTree(files, textOf(doomed)));
    EXPECT_TRUE(goneOnUnix(doomed));
    expectCanary();

    // A file link given as the tree itself goes as the link.
    linkToCanary(root / "einzeln.sav");
    EXPECT_TRUE(removeTree(files, textOf(root / "einzeln.sav")));
    EXPECT_TRUE(goneOnUnix(root / "einzeln.sav"));
}

TEST_F(LinkTest, TheSeamTellsFileLinksApartAndNeverDeletesOrReadsThroughThem) {
    putFile(root / "echt.txt", "plain");
    linkToCanary(root / "link.sav");
    EXPECT_EQ(files.linkState(textOf(root / "echt.txt")), LinkState::none);
    EXPECT_EQ(files.linkState(textOf(root)), LinkState::none);
    EXPECT_EQ(files.linkState(textOf(root / "link.sav")), LinkState::link);
    EXPECT_EQ(files.linkState(textOf(root / "fehlt.txt")), LinkState::missing);
    // Other spellings of the same plain file are still the file.
    std::u16string other = textOf(root / "ECHT.TXT");
    for (char16_t& c : other)
        if (c == u'\\') c = u'/';
    EXPECT_EQ(files.linkState(other), LinkState::none);

    EXPECT_FALSE(files.deleteFile(textOf(root / "link.sav")));
    EXPECT_EQ(readWholeFile(files, textOf(root / "link.sav"), 100).status, ReadStatus::link);
    EXPECT_FALSE(files.copyFile(textOf(root / "link.sav"), textOf(root / "kopie.sav")));
    EXPECT_FALSE(fs::exists(root / "kopie.sav"));
    const FileBytes plain = readWholeFile(files, textOf(root / "echt.txt"), 100);
    EXPECT_EQ(plain.status, ReadStatus::ok);
    EXPECT_EQ(plain.bytes, "plain");
    EXPECT_EQ(readWholeFile(files, textOf(root / "echt.txt"), 4).status, ReadStatus::tooLarge);
    expectCanary();

    EXPECT_FALSE(files.removeLink(textOf(root / "echt.txt")));   // not a link: stays
    EXPECT_TRUE(files.removeLink(textOf(root / "link.sav")));
    EXPECT_TRUE(goneOnUnix(root / "link.sav"));
    EXPECT_TRUE(files.deleteFile(textOf(root / "echt.txt")));
    EXPECT_FALSE(fs::exists(root / "echt.txt"));
}

TEST_F(LinkTest, PathCheckSnapshotAndCopyRefuseFileLinks) {
    Profile p = makeProfile(data, "RF-1-1", "Alpha");
    linkToCanary(live() / "Spiel" / "saves" / "verlinkt.sav");
    EXPECT_EQ(failureText([&] { checkSafePath(textOf(live() / "Spiel" / "saves" / "verlinkt.sav")); }),
              "Verknüpfungen und Junctions werden nicht verwendet: " + toUtf8(textOf(live() / "Spiel" / "saves" / "verlinkt.sav")));
    EXPECT_NO_THROW(checkSafePath(textOf(live() / "Spiel" / "saves" / "spielstand1.sav")));
    EXPECT_EQ(failureText([&] { snapshotOf(files, textOf(live())); }), "Verknüpfung oder unlesbare Profildatei.");
    const fs::path copy = root / "kopie";
    fs::create_directories(copy);
    EXPECT_EQ(failureText([&] { copyGameTree(files, textOf(copy), textOf(live() / "Spiel"), false, kCopyEverything, nullptr); }),
              "Unlesbarer Pfad oder Verknüpfung: saves\\verlinkt.sav");
    EXPECT_FALSE(fs::exists(copy / "saves" / "verlinkt.sav"));
    // Change and delete are refused before anything moved.
    const Tree before = treeOf(live());
    EXPECT_EQ(failureText([&] { changeProfileInPlace(space, p, newProgram("MZ x")); }),
              "Verknüpfung oder unlesbare Profildatei.");
    EXPECT_EQ(failureText([&] { moveProfileToTrash(space, p); }), "Verknüpfung oder unlesbare Profildatei.");
    EXPECT_TRUE(isUnixLink(live() / "Spiel" / "saves" / "verlinkt.sav"));
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "Profile"), fs::directory_iterator()), 1);
}

// The read's buffer follows the file's size: every size around its steps arrives whole,
// in order, and the limit holds exactly.
TEST_F(LinkTest, TheSeamReadsWholeFilesOfEverySize) {
    const std::size_t mib = 1 << 20;
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4094), mib - 1, mib, mib + 1, 3 * mib + 7}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
        const fs::path f = root / "groesse.bin";
        putFile(f, bytes);
        std::size_t pieces = 0;
        std::string got;
        EXPECT_EQ(files.readFile(textOf(f), size, [&](std::string_view p) { got.append(p), ++pieces; }), ReadStatus::ok)
            << size;
        EXPECT_TRUE(got == bytes) << size;
        EXPECT_LE(pieces, size / mib + 1) << size;
        if (size > 0) {
            EXPECT_EQ(readWholeFile(files, textOf(f), size - 1).status, ReadStatus::tooLarge) << size;
        }
        fs::remove(f);
    }
}

// The batch read runs on several threads: every digest still lands at its own place, files
// of every size (around the read buffer's steps) hash as a whole, and a file that is
// missing, locked or a link is reported at its index, every file before it read.
TEST_F(LinkTest, TheBatchReadHashesInListOrderAndReportsTheFailedFileAtItsPlace) {
    const std::size_t mib = 1 << 20;
    std::vector<Text> paths;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 40; ++i) {
        const std::size_t size = i % 10 == 7 ? mib + i : (i * 977) % 5000;
        std::string bytes(size, '\0');
        for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 131 + i) & 0xFF);
        const fs::path f = root / "stapel" / ("f" + std::to_string(i) + ".bin");
        putFile(f, bytes);
        paths.push_back(textOf(f));
        expected.push_back(sha256Hex(bytes.data(), bytes.size()));
    }
    const std::vector<FileDigest> all = files.hashFiles(paths, 1u << 30);
    ASSERT_EQ(all.size(), paths.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].status, ReadStatus::ok) << i;
        EXPECT_EQ(all[i].sha256, expected[i]) << i;
    }
    EXPECT_EQ(files.hashFiles({}, 1u << 30).size(), 0u);
    // Sizes 0, 977, 1954, ...: the third file is the first above the limit.
    const std::vector<FileDigest> limited = files.hashFiles(paths, 1000);
    EXPECT_EQ(limited[1].status, ReadStatus::ok);
    EXPECT_EQ(limited[2].status, ReadStatus::tooLarge);

    // Each failure at its place, every file before it read and hashed.
    const std::size_t missingAt = 25, lockedAt = 12, linkAt = 5;
    fs::remove(root / "stapel" / "f25.bin");
    linkToCanary(root / "stapel" / "f5.lnk");
    std::vector<Text> withLink = paths;
    withLink[linkAt] = textOf(root / "stapel" / "f5.lnk");
    struct Case {
        const char* what;
        std::vector<Text> list;
        std::size_t at;
        ReadStatus status;
        bool lock;
    };
    const Case cases[] = {
        {"missing", paths, missingAt, ReadStatus::missing, false},
        {"locked", paths, lockedAt, ReadStatus::failed, true},
        {"link", withLink, linkAt, ReadStatus::link, false},
    };
    for (const Case& c : cases) {
        // Opened without sharing: nobody else can read it while the handle is open.
        HANDLE lock = c.lock ? CreateFileW(wide(paths[lockedAt]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)
                             : INVALID_HANDLE_VALUE;
        if (c.lock) {
            ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        }
        const std::vector<FileDigest> got = files.hashFiles(c.list, 1u << 30);
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        ASSERT_EQ(got.size(), c.list.size()) << c.what;
        for (std::size_t i = 0; i < c.at; ++i) {
            EXPECT_EQ(got[i].status, ReadStatus::ok) << c.what << " " << i;
            EXPECT_EQ(got[i].sha256, expected[i]) << c.what << " " << i;
        }
        EXPECT_EQ(got[c.at].status, c.status) << c.what;
        EXPECT_TRUE(got[c.at].sha256.empty()) << c.what;
    }
}

TEST_F(LinkTest, AProfileFileThatIsALinkIsNotRead) {
    Profile p = makeProfile(data, "RF-1-1", "Alpha");
    // The outside copy is a valid profile text: only the link makes it wrong.
    fs::rename(live() / "profil.txt", outside / "profil.txt");
    unix_shell("ln -s '" + unix_path(outside / "profil.txt") + "' '" + unix_path(live() / "profil.txt") + "'");
    const std::string refused = "Verknüpfungen und Junctions werden nicht verwendet: ";
    EXPECT_EQ(failureText([&] { loadProfile(textOf(live())); }), refused + toUtf8(textOf(live() / "profil.txt")));
    ProfileList list = readProfileList(textOf(data), u"");
    EXPECT_EQ(list.profiles.size(), 0u);
    EXPECT_EQ(list.skipped, 1u);
    // Also where no path check comes first, the read itself refuses the link.
    EXPECT_EQ(readWholeFile(files, textOf(live() / "profil.txt"), 4094).status, ReadStatus::link);

    // "Fixiert.txt" as a link: the profile does not load either.
    unix_shell("rm '" + unix_path(live() / "profil.txt") + "' && mv '" + unix_path(outside / "profil.txt") + "' '" +
              unix_path(live() / "profil.txt") + "'");
    putFile(outside / "lock.txt", std::string("3\0", 2));
    unix_shell("ln -s '" + unix_path(outside / "lock.txt") + "' '" + unix_path(live() / "Fixiert.txt") + "'");
    EXPECT_EQ(failureText([&] { loadProfile(textOf(live())); }), refused + toUtf8(textOf(live() / "Fixiert.txt")));
    // The list's own load, which leaves the files' link test to the read, skips it too.
    list = readProfileList(textOf(data), u"");
    EXPECT_EQ(list.profiles.size(), 0u);
    EXPECT_EQ(list.skipped, 1u);
    EXPECT_EQ(getFile(outside / "lock.txt"), std::string("3\0", 2));
}

// A swap stopped before its rotation, with links in the old backup or in a ".alt-" folder
// left by an earlier rotation: the start-up pass must not delete what they point to.
TEST_F(LinkTest, RotationNeverDeletesThroughLinksInOldBackups) {
    Profile p = makeProfile(data, "RF-1-1", "Alpha");
    changeProfileInPlace(space, p, newProgram("MZ second"));
    // A stray ".alt-" folder of a rotation that stopped, holding a link.
    const fs::path alt = backup() / ".alt-1-1";
    putFile(alt / "profil.txt", "x");
    linkToCanary(alt / "Spiel" / "saves" / "spielstand.sav");
    // The swap of the next change stopped before its rotation.
    fs::create_directories(backup() / "Tausch");
    copyGameTree(files, textOf(fs::path(backup() / "Tausch")), textOf(live()), false, kCopyEverything, nullptr);
    recoverInterruptedChanges(space);
    expectCanary();
    EXPECT_FALSE(fs::exists(fs::symlink_status(alt)));
    EXPECT_FALSE(fs::exists(backup() / "Tausch"));

    // A link inside "Vorher": the rotation refuses before anything moved.
    linkToCanary(backup() / "Vorher" / "Spiel" / "saves" / "verlinkt.sav");
    fs::create_directories(backup() / "Tausch");
    copyGameTree(files, textOf(fs::path(backup() / "Tausch")), textOf(live()), false, kCopyEverything, nullptr);
    EXPECT_EQ(failureText([&] { recoverInterruptedChanges(space); }), "Verknüpfung oder unlesbare Profildatei.");
    EXPECT_TRUE(fs::exists(backup() / "Tausch"));
    EXPECT_TRUE(isUnixLink(backup() / "Vorher" / "Spiel" / "saves" / "verlinkt.sav"));
}

// Win32 drops a trailing blank or dot of the last path component: a rename of "RF-sp "
// reaches "RF-sp". Such a folder is no profile the launcher can handle; it is reported
// as unreadable and left alone.
TEST_F(LinkTest, ProfileFoldersEndingInABlankOrADotAreCountedUnreadable) {
    makeProfile(data, "RF-sp", "Echt");
    for (const char* odd : {"RF-sp ", "RF-dot."}) {
        unix_shell("mkdir -p '" + unix_path(data / "Profile") + "/" + odd + "' && cp -r '" + unix_path(live("RF-sp")) +
                  "/.' '" + unix_path(data / "Profile") + "/" + odd + "/'");
    }
    ProfileList list = readProfileList(textOf(data), u"");
    ASSERT_EQ(list.profiles.size(), 1u);
    EXPECT_EQ(leafOf(list.profiles[0].folder), u"RF-sp");
    EXPECT_EQ(list.skipped, 2u);

    // Deleting the one listed profile moves exactly that folder.
    moveProfileToTrash(space, list.profiles[0]);
    EXPECT_TRUE(fs::exists(data / "Papierkorb" / "RF-sp" / "profil.txt"));
    unix_shell("test -f '" + unix_path(data / "Profile") + "/RF-sp /profil.txt'");

    // In the trash such a folder is not offered for restoring.
    unix_shell("mv '" + unix_path(data / "Profile") + "/RF-sp ' '" + unix_path(data / "Papierkorb") + "/RF-sp '");
    const std::vector<Profile> trashed = loadTrashedProfiles(space);
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(leafOf(trashed[0].folder), u"RF-sp");
}

}  // namespace
