// The game start under Wine on real profiles: "gl.cfg" through the file seam, the launch
// copy (patch, imagehlp's checksum, reuse and refusal), the start in the game folder with
// the stand-in game logic, the watch's end of game with its clock, the launch files'
// cleanup by digest, the display change and the window-mode rescue profile.
#include "launcher/install/game_launch.h"

#include "launcher/install/game_config.h"
#include "launcher/install/game_launch_rules.h"
#include "launcher/profiles/file_check.h"
#include "tests/launcher/install/game_profile_fixture.h"
#include "tests/support/installer_registry.h"
#include "tests/support/test_child.h"

#include <imagehlp.h>

#include <set>

using namespace launcher;
using namespace r3test;

namespace {

const std::function<void(const Profile&)> realCheck = [](const Profile& p) { checkProfileFiles(p); };
// The same check through the profile space's seam, so fault injection reaches its reads.
const std::function<void(FileSeam&, const Profile&)> seamCheck = [](FileSeam& f, const Profile& p) { checkProfileFiles(f, p); };

DWORD imagehlpChecksum(const fs::path& p, DWORD* header) {
    DWORD computed = 0;
    std::wstring w = p.wstring();
    return MapFileAndCheckSumW(w.data(), header, &computed) == CHECKSUM_SUCCESS ? computed : 0;
}

// Waits for the started game and ends the session as the watch does at `afterMs`.
GameEnd waitForEnd(GameSession& s, std::uint64_t afterMs) {
    EXPECT_EQ(WaitForSingleObject(s.process, 20000), WAIT_OBJECT_0);
    auto end = endGameIfFinished(s, s.startTick + afterMs);
    EXPECT_TRUE(end.has_value());
    return end.value_or(GameEnd{0xDEAD, false});
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(toUtf8(textOf(e.path().filename())));
    return names;
}

TEST(GlCfgFileTest, CheckAndRewriteThroughTheSeam) {
    const fs::path game = freshFolder("glcfg");
    const Text g = textOf(game), cfg = textOf(game / "gl.cfg");
    FileSeam& real = realFileSeam();
    EXPECT_FALSE(normalizeGlCfg(real, g, true));
    EXPECT_FALSE(fs::exists(game / "gl.cfg"));
    EXPECT_TRUE(normalizeGlCfg(real, g, false));
    EXPECT_EQ(getFile(game / "gl.cfg"), freshGlCfg());
    EXPECT_TRUE(normalizeGlCfg(real, g, true));

    putFile(game / "gl.cfg", "FullScreen = TRUE\r\nBEGIN D3D\r\nforcefullscreen = FALSE\r\nEND\r\n");
    EXPECT_FALSE(normalizeGlCfg(real, g, true));
    EXPECT_EQ(getFile(game / "gl.cfg").substr(0, 17), "FullScreen = TRUE");  // the check writes nothing
    // A rewrite whose new file cannot be written says so; the seam's earlier steps ran.
    FaultSeam failing(real);
    failing.failAt = 3;  // attributes, delete, then the new file
    EXPECT_EQ(failureText([&] { normalizeGlCfg(failing, g, false); }), "Neue Datei nicht anlegbar: " + toUtf8(cfg));
    EXPECT_TRUE(normalizeGlCfg(real, g, false));
    EXPECT_TRUE(normalizeGlCfg(real, g, true));

    // A file within the limit whose normalised form would not be: refused before the
    // old file goes, so the profile keeps the file it had.
    std::string nearLimit;
    for (int i = 0; i < 21814; ++i) nearLimit += "x\n";
    putFile(game / "gl.cfg", nearLimit);
    EXPECT_EQ(failureText([&] { normalizeGlCfg(real, g, false); }), "Unbekannte gl.cfg.");
    EXPECT_EQ(getFile(game / "gl.cfg"), nearLimit);

    putFile(game / "gl.cfg", std::string(kMaxGlCfgBytes + 1, 'x'));
    EXPECT_EQ(failureText([&] { normalizeGlCfg(real, g, true); }), "Unbekannte gl.cfg.");
    fs::remove(game / "gl.cfg");
    fs::create_directory(game / "gl.cfg");
    EXPECT_EQ(failureText([&] { normalizeGlCfg(real, g, false); }), "Unbekannte gl.cfg.");
    clearFolder(game);
}

class GameLaunchTest : public ::testing::Test {
protected:
    void SetUp() override { data = freshFolder("launch") / "Rasenko3-HD-Fan"; }
    void TearDown() override { clearFolder(data.parent_path()); }
    fs::path data;
};

TEST_F(GameLaunchTest, LaunchCopyRunsFromTheGameFolderWithDotAndItsFilesGoWhenTheGameEnds) {
    const Profile p = startableProfile(data, "Start", true);
    const fs::path game = pathOf(p.folder) / "Spiel";
    putFile(game / "DDrawCompat-rasenko3.ini", "[Settings]\r\nFpsLimiter=off\r\n");
    putFile(game / "r3game-plan.txt", "delay 300\nexit 0\n");
    const fs::path launch = game / pathOf(launchCopyName(p.exeDigest));
    const fs::path compat = game / pathOf(launchCompatConfigName(launchCopyName(p.exeDigest)));
    const auto before = namesIn(game);

    GameSession s;
    s.startTick = 1000;
    startProfileGame(p, s, realCheck);
    ASSERT_NE(s.process, nullptr);
    ASSERT_EQ(s.files.size(), 2u);
    DWORD header = 0;
    EXPECT_EQ(imagehlpChecksum(launch, &header), header) << "the launch copy's checksum is imagehlp's";
    EXPECT_EQ(getFile(compat), getFile(game / "DDrawCompat-rasenko3.ini"));
    const std::string program = getFile(game / "rasenko3.exe"), copy = getFile(launch);
    ASSERT_EQ(copy.size(), program.size());
    EXPECT_EQ(copy.substr(57676, 6), std::string("\x8D\x0D\xFC\xFE\x84\x00", 6));

    const GameEnd end = waitForEnd(s, 5000);
    EXPECT_EQ(end.exitCode, 0u);
    EXPECT_FALSE(end.early);
    EXPECT_EQ(s.process, nullptr);
    EXPECT_TRUE(s.files.empty());
    EXPECT_EQ(namesIn(game), [&] {
        auto expected = before;
        expected.insert("r3game-report.txt");
        return expected;
    }()) << "launch copy and companion removed, nothing else left";

    auto report = gameReport(game);
    EXPECT_EQ(report["folder"], ".");
    EXPECT_EQ(fs::path(report["cwd"]), game);
    EXPECT_EQ(fs::path(report["program"]), launch);
    EXPECT_EQ(report["dll"], "d3d_dll.dll");
    // Windows file names ignore case; the game asked for "d3d_dll.dll".
    EXPECT_EQ(_wcsicmp(fs::path(report["loaded"]).c_str(), (game / "D3D_Dll.dll").c_str()), 0)
        << "the game loaded our shim by gl.cfg: " << report["loaded"];
    EXPECT_EQ(report["exit"], "0");
}

TEST_F(GameLaunchTest, TheProgramItselfLooksInTheInstallersFolderAndFindsNoConfiguration) {
    // Why the launch copy exists: started as it is, the program hands the game the folder
    // its installer registered, not the profile's.
    InstallerRegistry registry;
    ASSERT_TRUE(registry.registerFolder(L"C:\\RASENKO 3 anderswo"));
    const Profile p = startableProfile(data, "Unverändert", true);
    const fs::path game = pathOf(p.folder) / "Spiel";
    std::wstring command = L"\"" + (game / "rasenko3.exe").wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, game.c_str(), &si, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 2u);
    auto report = gameReport(game);
    EXPECT_EQ(report["folder"], "C:\\RASENKO 3 anderswo");
    EXPECT_EQ(report["gl.cfg"], "missing");
    EXPECT_EQ(report.count("loaded"), 0u);
}

TEST_F(GameLaunchTest, WatchTellsEarlyExitsByItsClock) {
    const Profile p = startableProfile(data, "Frueh", true);
    const fs::path game = pathOf(p.folder) / "Spiel";
    struct Case {
        const char* plan;
        std::uint64_t afterMs;
        std::uint32_t code;
        bool early;
    } cases[] = {{"exit 0\n", 5000, 0, false}, {"exit 3\n", 59000, 3, true}, {"exit 3\n", 61000, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afterMs);
        fs::remove(game / "r3game-plan.txt");
        putFile(game / "r3game-plan.txt", c.plan);
        GameSession s;
        s.startTick = GetTickCount64();
        startProfileGame(p, s, realCheck);
        const GameEnd end = waitForEnd(s, c.afterMs);
        EXPECT_EQ(end.exitCode, c.code);
        EXPECT_EQ(end.early, c.early);
    }
    // The shim itself ends a game whose real renderer does not load: an early exit.
    putFile(game / "r3game-plan.txt", "call sgl_InitScreen\nexit 0\n");
    GameSession s;
    s.startTick = GetTickCount64();
    startProfileGame(p, s, realCheck);
    const GameEnd end = waitForEnd(s, GetTickCount64() - s.startTick);
    EXPECT_GE(end.exitCode, 80u);
    EXPECT_LE(end.exitCode, 83u);
    EXPECT_TRUE(end.early);
    EXPECT_FALSE(fs::exists(game / pathOf(launchCopyName(p.exeDigest))));
}

TEST_F(GameLaunchTest, ProgramReplacedByHandIsRefusedBeforeAnyFileIsWritten) {
    const Profile p = startableProfile(data, "Getauscht", false);
    const fs::path game = pathOf(p.folder) / "Spiel";
    std::string program = getFile(game / "rasenko3.exe");
    program[0x300000] = static_cast<char>(program[0x300000] ^ 1);
    putFile(game / "rasenko3.exe", program);
    putFile(game / "DDrawCompat-rasenko3.ini", "x");
    const Tree before = treeOf(game);
    GameSession s;
    // The profile file check would refuse it too; the start's own digest check must as well.
    EXPECT_EQ(failureText([&] { startProfileGame(p, s, [](const Profile&) {}); }),
              "Die EXE passt nicht zur Mod-Auswahl. Das bisherige Profil bleibt erhalten. SHA " +
                  toUtf8(p.exeDigest.substr(0, 12)));
    EXPECT_EQ(s.process, nullptr);
    EXPECT_TRUE(treeOf(game) == before);
    EXPECT_FALSE(failureText([&] { startProfileGame(p, s, realCheck); }).empty());
    EXPECT_TRUE(treeOf(game) == before);
}

TEST_F(GameLaunchTest, LeftoverLaunchFilesAreReusedWhenIdenticalAndKeptWhenChanged) {
    const Profile p = startableProfile(data, "Reste", true);
    const fs::path game = pathOf(p.folder) / "Spiel";
    const fs::path launch = game / pathOf(launchCopyName(p.exeDigest));
    const fs::path compat = game / pathOf(launchCompatConfigName(launchCopyName(p.exeDigest)));
    putFile(game / "DDrawCompat-rasenko3.ini", "[Settings]\r\n");
    putFile(game / "r3game-plan.txt", "delay 500\n");

    // A companion changed while the game runs stays; the unchanged launch copy goes.
    GameSession s;
    startProfileGame(p, s, realCheck);
    putFile(compat, "[Settings]\r\nmine\r\n");
    waitForEnd(s, 0);
    EXPECT_FALSE(fs::exists(launch));
    EXPECT_EQ(getFile(compat), "[Settings]\r\nmine\r\n");

    // The changed companion now refuses the next start, and that start's new launch copy
    // is removed again.
    EXPECT_EQ(failureText([&] { startProfileGame(p, s, realCheck); }),
              "Abweichende Startkopie im Profil: " + toUtf8(textOf(compat)));
    EXPECT_EQ(s.process, nullptr);
    EXPECT_FALSE(fs::exists(launch));
    fs::remove(compat);

    // An identical launch copy from an earlier start is used, and left: this start did not make it.
    startProfileGame(p, s, realCheck);
    waitForEnd(s, 0);
    ASSERT_FALSE(fs::exists(launch));
    GameSession first;
    startProfileGame(p, first, realCheck);
    const std::string made = getFile(launch);
    waitForEnd(first, 0);
    putFile(launch, made);
    startProfileGame(p, s, realCheck);
    EXPECT_EQ(s.files.size(), 1u) << "only the companion is this start's own";
    waitForEnd(s, 0);
    EXPECT_TRUE(fs::exists(launch));
    // A launch copy the user changed is refused and kept.
    std::string changed = made;
    changed[0x500000 % changed.size()] ^= 1;
    fs::remove(launch);
    putFile(launch, changed);
    EXPECT_EQ(failureText([&] { startProfileGame(p, s, realCheck); }),
              "Abweichende Startkopie im Profil: " + toUtf8(textOf(launch)));
    EXPECT_EQ(getFile(launch), changed);
    EXPECT_FALSE(fs::exists(compat)) << "the companion made for the refused start is gone";
}

namespace {

// Writes half of the launch copy and ends the process there, as a crash or a kill in the
// middle of that write would.
class KillingSeam : public FaultSeam {
public:
    KillingSeam() : FaultSeam(realFileSeam()) {}
    bool writeNewFile(TextView path, const std::string& bytes) override {
        if (leafOf(path).starts_with(u"RF-Profil-")) {
            FaultSeam::writeNewFile(path, bytes.substr(0, bytes.size() / 2));
            TerminateProcess(GetCurrentProcess(), 7);
        }
        return FaultSeam::writeNewFile(path, bytes);
    }
};

}  // namespace

// Run by AStartKilledInTheLaunchCopyWriteDoesNotBlockTheNext in a process of its own.
TEST(LaunchChild, StartKilledInTheLaunchCopyWrite) {
    const char* folder = std::getenv("R3_LAUNCH_KILL_PROFILE");
    if (!folder) GTEST_SKIP() << "only as the child of the kill test";
    KillingSeam seam;
    const Profile p = loadProfile(realFileSeam(), fromUtf8(folder));
    GameSession s;
    startProfileGame(seam, p, s, realCheck);
    ADD_FAILURE() << "the process was not ended in the launch copy's write";
}

TEST_F(GameLaunchTest, AStartKilledInTheLaunchCopyWriteDoesNotBlockTheNext) {
    const Profile p = startableProfile(data, "Abbruch", true);
    const fs::path game = pathOf(p.folder) / "Spiel";
    const fs::path launch = game / pathOf(launchCopyName(p.exeDigest));

    ASSERT_EQ(r3test::runTestChild("LaunchChild.*", L"R3_LAUNCH_KILL_PROFILE", wide(p.folder)), 7u);

    // The half copy lies under a temporary name only; the next start removes it, writes
    // a whole copy and runs.
    EXPECT_FALSE(fs::exists(launch));
    std::size_t temps = 0;
    for (const std::string& n : namesIn(game)) temps += n.find(".part-") != std::string::npos ? 1 : 0;
    EXPECT_EQ(temps, 1u);
    GameSession s;
    startProfileGame(p, s, realCheck);
    EXPECT_NE(s.process, nullptr);
    waitForEnd(s, 0);
    for (const std::string& n : namesIn(game)) EXPECT_EQ(n.find(".part-"), std::string::npos) << n;
    EXPECT_FALSE(fs::exists(launch));
}

TEST_F(GameLaunchTest, DisplayChangeWritesTheModeAndKeepsTheRest) {
    const Profile p = startableProfile(data, "Anzeige", true);
    const fs::path game = pathOf(p.folder) / "Spiel";
    putFile(game / "R3HD.ini", "[Display]\r\nMode=windowed\r\nWindowWidth=1280\r\n");
    saveProfile(p);
    const Profile changed = applyDisplayMode(launcherSpace(textOf(data), nullptr), p, 2);
    EXPECT_EQ(changed.displayMode, 2);
    EXPECT_EQ(loadProfile(p.folder).displayMode, 2);
    wchar_t mode[64] = {};
    const std::wstring ini = (game / "R3HD.ini").wstring();
    GetPrivateProfileStringW(L"Display", L"Mode", L"", mode, 64, ini.c_str());
    EXPECT_EQ(std::wstring(mode), L"fullscreen_stretched");
    EXPECT_EQ(GetPrivateProfileIntW(L"Display", L"WindowWidth", 0, ini.c_str()), 1280u);
}

TEST_F(GameLaunchTest, WindowProfileIsAFreshWindowedCopyAndTheOriginalStays) {
    Profile p = startableProfile(data, "Vollbildprofil mit langem Namen", true);
    const fs::path game = pathOf(p.folder) / "Spiel";
    const std::string oldIni = "[Display]\r\nMode=fullscreen_stretched\r\nWindowWidth=2048\r\n";
    putFile(game / "R3HD.ini", oldIni);
    putFile(game / "gl.cfg", "FullScreen = TRUE\r\n");
    putFile(game / "saves" / "Spielstand9.sav", "mein Spiel");
    putFile(pathOf(p.folder) / "Werkstatt.txt", "Werkstatt");
    p.displayMode = 2;
    saveProfile(p);
    const Tree original = treeOf(pathOf(p.folder));

    const Text name = rescueProfileName(p.name, {p});
    const Profile made = createWindowProfile(launcherSpace(textOf(data), nullptr), p, name);
    EXPECT_EQ(toUtf8(made.name), "Vollbildprofil mit – Fenster");
    EXPECT_EQ(made.displayMode, 0);
    EXPECT_TRUE(made.hdMode);
    EXPECT_EQ(loadProfile(made.folder), made);
    const fs::path copy = pathOf(made.folder);
    EXPECT_EQ(getFile(copy / "Spiel" / "R3HD.ini"), std::string(kWindowedDisplayIni));
    EXPECT_EQ(getFile(copy / "Anzeige-vorher.ini"), oldIni);
    EXPECT_TRUE(normalizeGlCfg(realFileSeam(), textOf(copy / "Spiel"), true));
    EXPECT_EQ(getFile(copy / "Spiel" / "saves" / "Spielstand9.sav"), "mein Spiel");
    EXPECT_EQ(getFile(copy / "Werkstatt.txt"), "Werkstatt");
    EXPECT_NO_THROW(checkProfileFiles(made));
    EXPECT_TRUE(treeOf(pathOf(p.folder)) == original) << "the original profile is untouched";

    // A window profile whose file operations fail at any step from the end of the game
    // copy on either stops with a message and leaves no profile behind, or (a failed look
    // that the next step makes up for) is complete. The original stays as it was.
    FaultSeam counting(realFileSeam());
    const Profile second = createWindowProfile(ProfileSpace{counting, textOf(data), nullptr, seamCheck}, p, u"Zählung");
    const std::uint64_t total = counting.calls();
    clearFolder(pathOf(second.folder));
    const auto profilesBefore = namesIn(data / "Profile");
    for (std::uint64_t n = total > 32 ? total - 32 : 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        FaultSeam failing(realFileSeam());
        failing.failAt = n;
        std::optional<Profile> madeNow;
        const std::string why = failureText(
            [&] { madeNow = createWindowProfile(ProfileSpace{failing, textOf(data), nullptr, seamCheck}, p, u"Fehler"); });
        if (madeNow) {
            EXPECT_NO_THROW(checkProfileFiles(*madeNow));
            EXPECT_EQ(getFile(pathOf(madeNow->folder) / "Spiel" / "R3HD.ini"), std::string(kWindowedDisplayIni));
            EXPECT_EQ(getFile(pathOf(madeNow->folder) / "Spiel" / "saves" / "Spielstand9.sav"), "mein Spiel");
            EXPECT_EQ(getFile(pathOf(madeNow->folder) / "Werkstatt.txt"), "Werkstatt");
            clearFolder(pathOf(madeNow->folder));
        } else {
            EXPECT_FALSE(why.empty());
        }
        EXPECT_EQ(namesIn(data / "Profile"), profilesBefore);
    }
    EXPECT_TRUE(treeOf(pathOf(p.folder)) == original);

    Profile plain = p;
    plain.hdMode = false;
    EXPECT_EQ(failureText([&] { createWindowProfile(launcherSpace(textOf(data), nullptr), plain, u"X"); }),
              "HD ist ausgeschaltet.");
}

}  // namespace
