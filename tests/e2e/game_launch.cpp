// The game start through the real launcher program under Wine and Xvfb, driven by window
// messages: "Spiel starten" writes the launch copy and starts it in the profile's game
// folder, the launcher minimises (Escape and closing only minimise while the game runs,
// a second start does nothing), restores itself and removes the launch copy when the
// game ends; an early exit of an HD profile offers the window-mode rescue profile; an HD
// profile whose "gl.cfg" could switch the screen is repaired first; a program replaced by
// hand is refused before anything is written. The profiles live in the prefix's real
// data folder; an installed launcher and "Aktiv.txt" found there are set aside and put back.
#include "launcher/install/game_config.h"
#include "launcher/install/game_launch.h"
#include "launcher/install/game_launch_rules.h"
#include "tests/e2e/launcher_driver.h"
#include "tests/e2e/self_update_driver.h"
#include "tests/e2e/screen_shot.h"
#include "tests/launcher/install/game_profile_fixture.h"

#include <imagehlp.h>
#include <shlobj.h>
#include <tlhelp32.h>

using namespace launcher;
using namespace r3test;
using r3e2e::waitFor;

namespace {

struct Aside {
    fs::path path, aside;
    bool moved = false;
    explicit Aside(fs::path p) : path(std::move(p)), aside(path.wstring() + L".e2e-launch") {
        moved = MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
    ~Aside() {
        DeleteFileW(path.c_str());
        if (moved) MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
};

// Processes running the program file `name` from `folder`. Other test programs run launch
// copies of the same world program, under the same name, at the same time: only the
// folder tells this test's game from theirs.
int processesNamed(const fs::path& folder, const std::wstring& name) {
    const std::wstring wanted = (folder / name).wstring();
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        if (_wcsicmp(e.szExeFile, name.c_str()) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
        if (!process) continue;
        wchar_t image[MAX_PATH * 2];
        DWORD size = sizeof image / sizeof image[0];
        if (QueryFullProcessImageNameW(process, 0, image, &size) && _wcsicmp(image, wanted.c_str()) == 0) ++n;
        CloseHandle(process);
    }
    CloseHandle(snap);
    return n;
}

// The launcher's message box: its text, answered with `button` (IDOK, IDYES, IDNO).
std::wstring answerBox(const r3e2e::Launch& l, int button, int ms = 15000) {
    std::wstring text;
    waitFor([&] {
        HWND b = r3e2e::windowOf(l.pi.dwProcessId, L"#32770");
        if (!b) return l.exited();
        EnumChildWindows(b, r3e2e::findStatic, reinterpret_cast<LPARAM>(&text));
        PostMessageW(b, WM_COMMAND, button, 0);
        waitFor([&] { return !IsWindow(b); }, 5000);
        return true;
    }, ms);
    return text;
}

// True while no message box of the launcher shows for `ms`.
bool noBox(const r3e2e::Launch& l, int ms) {
    return !waitFor([&] { return r3e2e::windowOf(l.pi.dwProcessId, L"#32770") != nullptr; }, ms);
}

// Closes the launcher's window. The program then still joins its update check, which may
// wait on hosts that do not answer here: the window must go at once, the process in time.
void closeLauncher(const r3e2e::Launch& l, HWND w) {
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(w); }, 5000)) << "the window closes";
    EXPECT_EQ(l.exitCode(90000), 0u);
}

class GameLaunchE2E : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::path(r3e2e::launcherDataFolder());
        ASSERT_FALSE(data.empty());
        fs::create_directories(data);
        installed = data / "Rasenko3-HD-Fan-Edition.exe";
        launcherAside = std::make_unique<Aside>(installed);
        activeAside = std::make_unique<Aside>(data / "Aktiv.txt");
        ASSERT_TRUE(CopyFileW((binaryDir() / "Rasenko3-HD-Fan-Edition.exe").c_str(), installed.c_str(), FALSE));
        if (fs::exists(data / "Profile"))
            for (const auto& e : fs::directory_iterator(data / "Profile")) knownBefore.insert(e.path().filename().wstring());
    }
    void TearDown() override {
        for (const fs::path& p : made) clearFolder(p);
        if (fs::exists(data / "Profile"))
            for (const auto& e : fs::directory_iterator(data / "Profile"))
                if (!knownBefore.count(e.path().filename().wstring())) clearFolder(e.path());
        RemoveDirectoryW((data / "Profile").c_str());
        RemoveDirectoryW((data / "Profil-Sicherungen").c_str());
        activeAside.reset();
        launcherAside.reset();
    }
    Profile profile(const std::string& name, bool hd, const std::string& plan) {
        Profile p = startableProfile(data, name, hd);
        made.push_back(pathOf(p.folder));
        made.push_back(data / "Profil-Sicherungen" / pathOf(p.folder).filename());
        putFile(pathOf(p.folder) / "Spiel" / "r3game-plan.txt", plan);
        return p;
    }
    std::wstring activeText() const {
        const std::string b = getFile(data / "Aktiv.txt");
        std::wstring t;
        for (std::size_t i = 0; i + 1 < b.size(); i += 2)
            t += static_cast<wchar_t>(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8);
        return t;
    }
    void select(const Profile& p) { r3e2e::writeUtf16((data / "Aktiv.txt").wstring(), wide(profileFolderName(p))); }

    fs::path data, installed;
    std::unique_ptr<Aside> launcherAside, activeAside;
    std::vector<fs::path> made;
    std::set<std::wstring> knownBefore;
};

TEST_F(GameLaunchE2E, StartWatchesTheGameAndCleansUpWhenItEnds) {
    const Profile p = profile("Spielen", true, "delay 2500\nexit 0\n");
    const fs::path game = pathOf(p.folder) / "Spiel";
    const std::wstring launchName = wide(launchCopyName(p.exeDigest));
    select(p);
    r3e2e::Launch l(installed.wstring(), L"");
    HWND w = l.window();
    ASSERT_NE(w, nullptr);

    // Pressed twice in a row: one game. (Posted, as a click arrives: a question the
    // command asks must not block the test.)
    PostMessageW(w, WM_COMMAND, 11, 0);
    PostMessageW(w, WM_COMMAND, 11, 0);
    EXPECT_TRUE(waitFor([&] { return processesNamed(game, launchName) == 1; }, 5000)) << "the launch copy runs";
    EXPECT_EQ(processesNamed(game, launchName), 1) << "two launches never run two games";
    EXPECT_TRUE(IsIconic(w)) << "the launcher minimises while the game runs";
    DWORD header = 0, computed = 0;
    std::wstring launch = (game / launchName).wstring();
    EXPECT_EQ(MapFileAndCheckSumW(launch.data(), &header, &computed), static_cast<DWORD>(CHECKSUM_SUCCESS));
    EXPECT_EQ(header, computed) << "the launch copy's checksum is imagehlp's";
    EXPECT_EQ(getFile(game / launchName).substr(57676, 6), std::string("\x8D\x0D\xFC\xFE\x84\x00", 6));

    // Escape and closing the window while the game runs only minimise.
    ShowWindow(w, SW_RESTORE);
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(waitFor([&] { return IsIconic(w) != 0; }, 3000)) << "Escape minimises";
    PostMessageW(w, WM_CLOSE, 0, 0);
    Sleep(300);
    EXPECT_FALSE(l.exited()) << "the launcher still runs";
    EXPECT_TRUE(IsWindow(w));

    // The game ends: the window comes back, the launch copy goes, nothing is offered.
    EXPECT_TRUE(waitFor([&] { return processesNamed(game, launchName) == 0; }, 15000));
    EXPECT_TRUE(waitFor([&] { return !IsIconic(w) && IsWindowVisible(w); }, 3000)) << "the launcher restores itself";
    EXPECT_TRUE(waitFor([&] { return !fs::exists(game / launchName); }, 3000)) << "the unchanged launch copy is removed";
    EXPECT_TRUE(noBox(l, 500));
    auto report = gameReport(game);
    EXPECT_EQ(report["folder"], ".");
    EXPECT_EQ(_wcsicmp(fs::path(report["cwd"]).c_str(), game.c_str()), 0) << report["cwd"];
    EXPECT_EQ(_wcsicmp(fs::path(report["loaded"]).c_str(), (game / "D3D_Dll.dll").c_str()), 0) << report["loaded"];
    EXPECT_EQ(report["exit"], "0");
    closeLauncher(l, w);
}

// The profile view while the game runs, as the screen shows it once the window is
// restored: the main button reads "Spiel läuft" on panel border without the play triangle
// (the picture goes to the screenshot folder as view1-game-running).
TEST_F(GameLaunchE2E, TheProfileViewWhileTheGameRuns) {
    const Profile p = profile("Laufendes Spiel", true, "delay 8000\nexit 0\n");
    const fs::path game = pathOf(p.folder) / "Spiel";
    const std::wstring launchName = wide(launchCopyName(p.exeDigest));
    select(p);
    r3e2e::Launch l(installed.wstring(), L"");
    HWND w = l.window();
    ASSERT_NE(w, nullptr);
    PostMessageW(w, WM_COMMAND, 11, 0);
    ASSERT_TRUE(waitFor([&] { return processesNamed(game, launchName) == 1; }, 5000)) << "the launch copy runs";
    EXPECT_TRUE(waitFor([&] { return IsIconic(w) != 0; }, 3000));
    ShowWindow(w, SW_RESTORE);
    EXPECT_TRUE(waitFor([&] { return !IsIconic(w); }, 3000));
    r3e2e::keepOnTop(w);
    Sleep(800);
    const r3e2e::Shot shot = r3e2e::capture(w);
    r3e2e::saveShot(shot, r3e2e::shotsFolder(binaryDir().wstring()), "view1-game-running");
    // Clear of the focus mark 4 pixels inside the button's edge.
    EXPECT_EQ(r3e2e::runOf(shot, 506 + 10, 539 + 250, 539 + 300, 0xB3C5BA), 50) << "the main button on panel border";
    EXPECT_EQ(shot.at(539 + 30, 506 + 25), 0xB3C5BAu) << "no play triangle";
    EXPECT_EQ(shot.at(539, 506), 0x053037u) << "its dark frame";
    EXPECT_EQ(shot.at(5, 160), 0x053037u) << "the title band";
    wchar_t label[64] = {};
    GetWindowTextW(GetDlgItem(w, 11), label, 64);
    EXPECT_STREQ(label, L"Spiel l\u00E4uft");
    EXPECT_TRUE(waitFor([&] { return processesNamed(game, launchName) == 0; }, 20000)) << "the game ends";
    EXPECT_TRUE(waitFor([&] {
        GetWindowTextW(GetDlgItem(w, 11), label, 64);
        return std::wstring(label) == L"Spiel starten";
    }, 5000)) << "and the button reads its start again";
    closeLauncher(l, w);
}

TEST_F(GameLaunchE2E, EarlyExitOfAnHdProfileOffersTheWindowProfile) {
    const Profile plain = profile("Ohne HD", false, "");
    const Profile p = profile("Frueh beendet", true, "exit 3\n");
    select(plain);
    {
        // A plain profile's game that cannot load its renderer ends at once: no offer.
        r3e2e::Launch l(installed.wstring(), L"");
        HWND w = l.window();
        ASSERT_NE(w, nullptr);
        PostMessageW(w, WM_COMMAND, 11, 0);
        EXPECT_TRUE(waitFor([&] { return gameReport(pathOf(plain.folder) / "Spiel")["exit"] == "3"; }));
        EXPECT_TRUE(waitFor([&] { return !IsIconic(w); }, 3000));
        EXPECT_TRUE(noBox(l, 1000)) << "no rescue for a profile without HD";
        closeLauncher(l, w);
    }
    select(p);
    r3e2e::Launch l(installed.wstring(), L"");
    HWND w = l.window();
    ASSERT_NE(w, nullptr);
    PostMessageW(w, WM_COMMAND, 11, 0);
    const std::wstring offer = answerBox(l, IDYES);
    EXPECT_EQ(toUtf8(fromWide(offer)),
              "Spiel früh beendet (Code 3). Details ggf. in Spiel\\r3hd.log.\n\nEine separate Profilkopie im Fenster "
              "(max. 1024 × 768) mit frischen Anzeigeeinstellungen anlegen? Das bisherige Profil bleibt erhalten.");
    // The job "Fensterprofil anlegen" makes the copy and selects it.
    fs::path rescue;
    // The job stages its copy beside the profiles and renames it into place meanwhile: an
    // entry may vanish or be half written while the folder is read, so such a look just
    // counts as "not yet".
    EXPECT_TRUE(waitFor([&] {
        try {
            for (const auto& e : fs::directory_iterator(data / "Profile")) {
                if (e.path().filename().wstring().starts_with(L".")) continue;
                std::error_code ec;
                if (e.is_directory(ec) && fs::exists(e.path() / "profil.txt", ec) &&
                    toUtf8(loadProfile(textOf(e.path())).name) == "Frueh beendet – Fenster")
                    rescue = e.path();
            }
        } catch (...) {
            rescue.clear();
        }
        return !rescue.empty();
    }, 20000));
    ASSERT_FALSE(rescue.empty());
    made.push_back(rescue);
    EXPECT_TRUE(waitFor([&] { return activeText() == rescue.filename().wstring(); }, 20000)) << "the copy is selected";
    EXPECT_EQ(getFile(rescue / "Spiel" / "R3HD.ini"), std::string(kWindowedDisplayIni));
    EXPECT_EQ(loadProfile(textOf(rescue)).displayMode, 0);
    // "Fenster-Rettung" asks the same without a lead; "Nein" leaves everything as it is.
    EXPECT_TRUE(waitFor([&] { return GetDlgItem(w, 72) != nullptr; }, 5000));
    const auto profilesBefore = std::distance(fs::directory_iterator(data / "Profile"), fs::directory_iterator());
    PostMessageW(w, WM_COMMAND, 72, 0);
    EXPECT_TRUE(toUtf8(fromWide(answerBox(l, IDNO))).starts_with("Eine separate Profilkopie im Fenster"));
    EXPECT_TRUE(noBox(l, 500));
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "Profile"), fs::directory_iterator()), profilesBefore);
    closeLauncher(l, w);
}

TEST_F(GameLaunchE2E, RiskyGlCfgIsRepairedBeforeTheStartAndAReplacedProgramIsRefused) {
    const Profile p = profile("Reparatur", true, "exit 0\n");
    const fs::path game = pathOf(p.folder) / "Spiel";
    putFile(game / "gl.cfg", "FullScreen = TRUE\r\nBEGIN D3D\r\nforcefullscreen = TRUE\r\nEND\r\n");
    select(p);
    {
        r3e2e::Launch l(installed.wstring(), L"");
        HWND w = l.window();
        ASSERT_NE(w, nullptr);
        PostMessageW(w, WM_COMMAND, 11, 0);
        EXPECT_TRUE(toUtf8(fromWide(answerBox(l, IDYES)))
                        .starts_with("Die Grafikeinstellungen dieses Profils können den Bildschirm auf 640 × 480"));
        EXPECT_TRUE(waitFor([&] { return gameReport(game)["exit"] == "0"; }, 20000)) << "the game started after the repair";
        EXPECT_TRUE(normalizeGlCfg(realFileSeam(), textOf(game), true));
        EXPECT_TRUE(fs::exists(data / "Profil-Sicherungen" / pathOf(p.folder).filename())) << "the profile was backed up";
        EXPECT_TRUE(waitFor([&] { return !IsIconic(w); }, 5000));
        closeLauncher(l, w);
    }
    // The program replaced by hand: refused, and the game folder stays as it is.
    std::string program = getFile(game / "rasenko3.exe");
    program[0x300000] = static_cast<char>(program[0x300000] ^ 1);
    putFile(game / "rasenko3.exe", program);
    fs::remove(game / "r3game-report.txt");
    const Tree before = treeOf(game);
    r3e2e::Launch l(installed.wstring(), L"");
    HWND w = l.window();
    ASSERT_NE(w, nullptr);
    PostMessageW(w, WM_COMMAND, 11, 0);
    EXPECT_TRUE(toUtf8(fromWide(answerBox(l, IDOK))).starts_with("Prüfsumme stimmt nicht: rasenko3.exe"));
    EXPECT_TRUE(treeOf(game) == before) << "nothing was written";
    EXPECT_FALSE(IsIconic(w));
    closeLauncher(l, w);
}

}  // namespace
