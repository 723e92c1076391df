// The launcher's own installation and replacement on real files under Wine: the data
// folder appears only whole, through every failing step of the file seam; a replacement
// keeps the old program and never leaves the installed launcher missing or changed when
// it fails.
#include "launcher/base/files.h"
#include "launcher/install/launcher_install.h"
#include "tests/support/failure.h"
#include "tests/support/test_child.h"
#include "tests/support/test_env.h"
#include "tests/support/win_folders.h"

#include <gtest/gtest.h>

using namespace launcher;
using r3test::failureOf;
using r3test::freshTestFolder;
using r3test::readBytes;
using r3test::writeBytes;

namespace {

constexpr char16_t kUnknown[] =
    u"Unbekannter Launcher. Nur geprüfte Versionen 0.1 bis 0.7.2 (Test) können aktualisiert werden.";

// Returns "<missing>" when the file cannot be opened, so that a comparison fails with readable
// text. As only reading is shared, a file that is still open for writing somewhere gives the same
// answer.
std::string wholeFile(const Text& path) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

bool present(const Text& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Lists the names directly inside a folder, files and folders alike. A folder that does not exist
// gives the same empty list as an empty one, so a test that cares about the difference also has to
// look at the parent.
std::vector<Text> entries(const Text& folder) {
    std::vector<Text> out;
    WIN32_FIND_DATAW d;
    HANDLE f = FindFirstFileW(wide(folder + u"\\*").c_str(), &d);
    if (f == INVALID_HANDLE_VALUE) return out;
    do {
        Text n = fromWide(d.cFileName);
        if (n != u"." && n != u"..") out.push_back(n);
    } while (FindNextFileW(f, &d));
    FindClose(f);
    return out;
}

// A scratch "local application data" folder with a program standing for the running one.
struct Scene {
    // Must stay declared before source, because members are initialised in declaration order and
    // source builds its paths from root.
    Text root = freshTestFolder(u"r3-install-");
    // The data folder is only named here, not created; an installation requires it to be absent,
    // while a replacement needs installEarlier() or a CreateDirectoryW call first.
    LauncherSource source{root + u"\\Rasenko3-HD-Fan", root + u"\\Setup.exe", "LodePNG licence text\n",
                          "bzip2 licence text\n", "libdeflate licence text\n"};
    std::string program = "MZ this build of the launcher " + std::string(3000, 'x');
    std::atomic<int> progress{0};
    Scene() { writeBytes(source.program, program); }
    ~Scene() { r3test::removeTree(root); }
    Text installed() const { return source.dataFolder + u"\\Rasenko3-HD-Fan-Edition.exe"; }
    // Reads an earlier launcher from the world: "7.2-test" becomes the file launcher-0.7.2-test.
    // If that file is absent, the result is the short "<missing>" text of wholeFile().
    std::string earlier(const char* build) const {
        return wholeFile(fromUtf8((r3test::binaryDir() / "world" / "parts" / (std::string("launcher-0.") + build))
                                      .string()));
    }
    // Puts the given bytes in place as the installed launcher, without licence files, so the
    // folder starts with exactly one entry.
    void installEarlier(const std::string& bytes) const {
        CreateDirectoryW(wide(source.dataFolder).c_str(), nullptr);
        writeBytes(installed(), bytes);
    }
};

}  // namespace

TEST(LauncherInstall, InstallsTheWholeFolderInOneRename) {
    Scene s;
    installLauncher(realFileSeam(), s.source, s.progress);
    EXPECT_EQ(s.progress.load(), 100);
    EXPECT_EQ(wholeFile(s.installed()), s.program);
    EXPECT_EQ(wholeFile(s.source.dataFolder + u"\\LICENSE-LodePNG.txt"), s.source.lodepngLicence);
    EXPECT_EQ(wholeFile(s.source.dataFolder + u"\\LICENSE-bzip2.txt"), s.source.bzip2Licence);
    EXPECT_EQ(wholeFile(s.source.dataFolder + u"\\LICENSE-libdeflate.txt"), s.source.deflateLicence);
    // The program and three licence texts.
    EXPECT_EQ(entries(s.source.dataFolder).size(), 4u);
    // Setup.exe and the data folder.
    EXPECT_EQ(entries(s.root).size(), 2u) << "no staging folder stays beside the data folder";
}

TEST(LauncherInstall, AnExistingDataFolderEvenEmptyIsLeftAlone) {
    Scene s;
    CreateDirectoryW(wide(s.source.dataFolder).c_str(), nullptr);
    EXPECT_EQ(failureOf([&] { installLauncher(realFileSeam(), s.source, s.progress); }),
              Text(u"Zielordner bereits vorhanden. Bitte den installierten Launcher öffnen."));
    EXPECT_TRUE(entries(s.source.dataFolder).empty());
    // entries() cannot tell an empty folder from a missing one; the count of two in the parent
    // proves that the data folder is still there.
    EXPECT_EQ(entries(s.root).size(), 2u);
}

TEST(LauncherInstall, AStaleStagingFolderOfAnotherProcessStays) {
    Scene s;
    // Has the form of a staging folder, with 1 standing for the other process. The installation
    // may neither take it over nor clear it away.
    const Text stale = s.source.dataFolder + u".neu-1";
    CreateDirectoryW(wide(stale).c_str(), nullptr);
    installLauncher(realFileSeam(), s.source, s.progress);
    EXPECT_TRUE(present(stale));
    EXPECT_EQ(wholeFile(s.installed()), s.program);
}

// Every step that can fail, failing: no half data folder and no staging folder remain,
// and the last run (no step left to fail) installs completely.
TEST(LauncherInstall, InterruptedAtAnyStepLeavesNoHalfDataFolder) {
    // One scene serves all steps, which works only because each failed run has to leave the folder
    // as it found it: Setup.exe and nothing else.
    Scene s;
    for (std::uint64_t n = 1;; ++n) {
        FaultSeam seam(realFileSeam());
        // Lets step n of this run fail. With n rising by one per run, the fault moves through the
        // installation until a run ends before reaching it.
        seam.failAt = n;
        auto failure = failureOf([&] { installLauncher(seam, s.source, s.progress); });
        if (!failure) {
            // A data folder whose status cannot be read counts as free: that failed read
            // ends in a whole installation too.
            EXPECT_EQ(wholeFile(s.installed()), s.program) << "step " << n;
            EXPECT_EQ(entries(s.source.dataFolder).size(), 4u) << "step " << n;
            EXPECT_EQ(entries(s.root).size(), 2u) << "step " << n;
            // Nothing was injected, so n lies beyond the last step and this was an undisturbed
            // installation.
            if (!seam.injected()) break;
            // The fault was absorbed and the installation completed. Its folder has to go, or the
            // next run would be refused because the target already exists.
            r3test::removeTree(s.source.dataFolder);
            continue;
        }
        EXPECT_FALSE(present(s.source.dataFolder)) << "step " << n;
        EXPECT_EQ(entries(s.root).size(), 1u) << "step " << n << ": only the setup program remains";
        // Keeps the loop from running forever if the installation fails without any injected
        // fault.
        ASSERT_LT(n, 20u);
    }
}

TEST(LauncherReplace, AnEarlierBuildIsReplacedAndKept) {
    Scene s;
    const std::string old = s.earlier("7.2-test");
    // Guards against a missing world file, for which earlier() would return the nine characters
    // "<missing>" and the test would replace that.
    ASSERT_GT(old.size(), 1024u);
    s.installEarlier(old);
    replaceInstalledLauncher(realFileSeam(), s.source, s.progress);
    EXPECT_EQ(s.progress.load(), 100);
    EXPECT_EQ(wholeFile(s.installed()), s.program);
    EXPECT_EQ(wholeFile(s.source.dataFolder + u"\\Rasenko3-HD-0.7.2-test.bak"), old);
    // The new program and the kept old one; a replacement adds no licence files.
    EXPECT_EQ(entries(s.source.dataFolder).size(), 2u) << "no temporary file stays";
}

TEST(LauncherReplace, IdenticalUnknownAndWrongKeptFilesChangeNothing) {
    struct Case {
        const char* what;
        // Called once the data folder exists, so it may put further files there; the bytes it
        // returns become the installed launcher.
        std::function<std::string(Scene&)> installed;  // what is installed (and a .bak made)
        // When this is null the text of a failure is not compared, and succeeds decides whether
        // there should be one at all.
        const char16_t* failure;                        // the message, when it is this Part's own
        bool succeeds;
    } cases[] = {
        {"identical", [](Scene& s) { return s.program; }, nullptr, true},
        {"unknown", [](Scene&) { return std::string("MZ some other launcher") + std::string(2000, 'y'); }, kUnknown,
         false},
        {"kept file of another build",
         [](Scene& s) {
             // The kept name belongs to 0.7.1-linux but the bytes are those of 0.7.1-test.
             // Replacing must fail here: overwriting would lose the file already kept, and going
             // on would lose the installed build.
             writeBytes(s.source.dataFolder + u"\\Rasenko3-HD-0.7.1-linux.bak", s.earlier("7.1-test"));
             return s.earlier("7.1-linux");
         },
         nullptr, false},
    };
    for (const Case& c : cases) {
        Scene s;
        CreateDirectoryW(wide(s.source.dataFolder).c_str(), nullptr);
        const std::string before = c.installed(s);
        writeBytes(s.installed(), before);
        // Taken after the case has set up its files, so that a .bak of its own is part of the
        // expected listing.
        const auto listed = entries(s.source.dataFolder);
        auto failure = failureOf([&] { replaceInstalledLauncher(realFileSeam(), s.source, s.progress); });
        if (c.failure) EXPECT_EQ(failure, Text(c.failure)) << c.what;
        else EXPECT_EQ(failure.has_value(), !c.succeeds) << c.what;
        EXPECT_EQ(wholeFile(s.installed()), before) << c.what;
        EXPECT_EQ(entries(s.source.dataFolder), listed) << c.what << ": no .bak, no temporary file";
    }
}

TEST(LauncherReplace, AKeptFileOfThatBuildIsReused) {
    Scene s;
    const std::string old = s.earlier("6.7-profile");
    s.installEarlier(old);
    // The name and the bytes both match the installed build, so nothing needs copying and the
    // existing file must not count as an obstacle.
    writeBytes(s.source.dataFolder + u"\\Rasenko3-HD-0.6.7-profile.bak", old);
    replaceInstalledLauncher(realFileSeam(), s.source, s.progress);
    EXPECT_EQ(wholeFile(s.installed()), s.program);
    EXPECT_EQ(wholeFile(s.source.dataFolder + u"\\Rasenko3-HD-0.6.7-profile.bak"), old);
}

TEST(LauncherReplace, AFailingStepNeverLeavesTheInstalledLauncherMissing) {
    for (std::uint64_t n = 1;; ++n) {
        // A new scene for each step, unlike the installation loop, because a successful
        // replacement changes the installed program and adds a kept file.
        Scene s;
        const std::string old = s.earlier("7");
        s.installEarlier(old);
        FaultSeam seam(realFileSeam());
        seam.failAt = n;
        auto failure = failureOf([&] { replaceInstalledLauncher(seam, s.source, s.progress); });
        const std::string now = wholeFile(s.installed());
        // Holds even when a failure is reported: the old program or the new one may be in place,
        // but never a partial file or none.
        EXPECT_TRUE(now == old || now == s.program) << "step " << n;
        EXPECT_FALSE(present(s.source.dataFolder + u"\\.update-" + decimal(GetCurrentProcessId()) + u".tmp"))
            << "step " << n;
        if (!failure) {
            EXPECT_EQ(now, s.program) << "step " << n;
        }
        // The run finished without meeting its fault, so each step has had its turn.
        if (!seam.injected()) break;
        ASSERT_LT(n, 20u);
    }
}

namespace {

// Copies half of the program being kept and ends the process there, as a crash or a kill
// in the middle of that copy would.
class KillingSeam : public FaultSeam {
public:
    KillingSeam() : FaultSeam(realFileSeam()) {}
    bool copyFile(TextView from, TextView to) override {
        // Matches the kept name and also its temporary form, which begins the same way.
        // Rasenko3-HD-Fan-Edition.exe does not match, so other copies go through unchanged.
        if (leafOf(to).starts_with(u"Rasenko3-HD-0.")) {
            const std::string bytes = wholeFile(Text(from));
            // Written under the name the replacement asked for, so the remains look like those of
            // a copy that stopped halfway.
            FaultSeam::writeNewFile(to, bytes.substr(0, bytes.size() / 2));
            // Ends the process at once, without destructors or error handling, so no cleanup can
            // remove the half file. The parent test recognises this end by exit code 7.
            TerminateProcess(GetCurrentProcess(), 7);
        }
        return FaultSeam::copyFile(from, to);
    }
};

}  // namespace

// Run by AReplacementKilledWhileKeepingTheOldProgramBlocksNothing in a process of its own.
TEST(LauncherReplaceChild, KilledWhileKeepingTheOldProgram) {
    const char* root = std::getenv("R3_REPLACE_KILL_ROOT");
    // An ordinary run of all tests reaches this test too, without the variable, and must not kill
    // itself.
    if (!root) GTEST_SKIP() << "only as the child of the kill test";
    const Text r = fromUtf8(root);
    // Repeats the paths of Scene by hand because a Scene would create a folder of its own, while
    // the child has to work in the parent's.
    LauncherSource source{r + u"\\Rasenko3-HD-Fan", r + u"\\Setup.exe", "", "", ""};
    KillingSeam seam;
    std::atomic<int> progress{0};
    replaceInstalledLauncher(seam, source, progress);
    ADD_FAILURE() << "the process was not ended while the old program was kept";
}

TEST(LauncherReplace, AReplacementKilledWhileKeepingTheOldProgramBlocksNothing) {
    Scene s;
    const std::string old = s.earlier("5");
    s.installEarlier(old);
    const Text kept = s.source.dataFolder + u"\\Rasenko3-HD-0.5.bak";

    // Any other exit code means that the child was skipped, failed or finished, and the checks
    // below would say nothing about a kill.
    ASSERT_EQ(r3test::runTestChild("LauncherReplaceChild.*", L"R3_REPLACE_KILL_ROOT", wide(s.root)), 7u);

    // The half copy lies under a temporary name only; the installed launcher is untouched.
    EXPECT_FALSE(present(kept));
    EXPECT_EQ(wholeFile(s.installed()), old);
    std::size_t temps = 0;
    for (const Text& n : entries(s.source.dataFolder)) temps += isReplacementTempName(n) ? 1 : 0;
    EXPECT_EQ(temps, 1u);
    // And a temporary new program of another replacement cut short, under the process id
    // the next one happens to get (ids are reused).
    writeBytes(s.source.dataFolder + u"\\.update-" + decimal(GetCurrentProcessId()) + u".tmp", s.program.substr(0, 100));

    // The next replacement clears what was left and keeps the old program whole.
    replaceInstalledLauncher(realFileSeam(), s.source, s.progress);
    EXPECT_EQ(wholeFile(s.installed()), s.program);
    EXPECT_EQ(wholeFile(kept), old);
    // Only the new program and the kept one, so both leftovers are gone: the half copy of the
    // child and the shortened .update file.
    EXPECT_EQ(entries(s.source.dataFolder).size(), 2u) << "no temporary file stays";
}

TEST(LauncherReplace, TemporaryNamesAreToldByTheirWholeName) {
    EXPECT_EQ(toUtf8(keptTempName(u"Rasenko3-HD-0.5.bak", 12, 345)), "Rasenko3-HD-0.5.bak.part-12-345");
    // The two accepted forms are a kept name followed by .part- and two numbers, and .update- with
    // one number and .tmp. A missing number, a letter among the digits or text in front makes the
    // name foreign, so a user's own file with a similar name is not taken for a leftover.
    const std::pair<const char*, bool> cases[] = {
        {"Rasenko3-HD-0.5.bak.part-12-345", true},
        {"Rasenko3-HD-0.6.7-test.bak.part-1-0", true},
        {".update-4711.tmp", true},
        {"Rasenko3-HD-0.5.bak", false},
        {"Rasenko3-HD-0.5.bak.part-12", false},
        {"Rasenko3-HD-0.5.bak.part-12-", false},
        {"Rasenko3-HD-0.5.bak.part-x-1", false},
        {"Meine Rasenko3-HD-0.5.bak.part-1-2", false},
        {".update-.tmp", false},
        {".update-12a.tmp", false},
        {"Rasenko3-HD-Fan-Edition.exe", false},
    };
    for (const auto& [name, ours] : cases) EXPECT_EQ(isReplacementTempName(fromUtf8(name)), ours) << name;
}
