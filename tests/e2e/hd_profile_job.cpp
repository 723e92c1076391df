// A new HD profile made through the real launcher window under Wine and Xvfb, driven by
// window messages (the form's fields typed, "HD automatisch laden" switched on, "Profil
// erstellen"), against the local test server serving the world's remote HD pack: the job
// installs the HD base, so the profile records HD 1.0.20 with the shim's digest, every
// inventory file is in place with its digest and the profile file check passes. With the
// pack's host failing and nothing cached, the job shows the download message and leaves no
// profile. The installed profile's game then plays the world's menu session through the
// stand-in game: its screenshot shows the HD background the pack installed. Runs in the
// prefix's real data folder; an installed launcher, "Aktiv.txt" and an "HD-Cache" found
// there are set aside and put back.
#include "tests/e2e/hd_scene.h"

#include "launcher/base/files.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/e2e/launcher_driver.h"
#include "tests/e2e/self_update_driver.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/launcher/updates/net_world.h"

#include <shlobj.h>

#include <set>

using namespace launcher;
using namespace r3test;
using r3e2e::command;
using r3e2e::controlText;
using r3e2e::setText;
using r3e2e::waitFor;

namespace {

const std::string kPackPath = "/kurvenwart/Rasenko3-HD-Assets/releases/download/basis-1/HD-Basis-1.pack";
const std::wstring kDownloadFailed =
    L"HD-Download von GitHub fehlgeschlagen. Bitte die Verbindung pr\u00FCfen und erneut versuchen. Gepr\u00FCfte "
    L"Dateien bleiben gespeichert. Alternativ einen lokalen HD-Ordner w\u00E4hlen.";
const std::wstring kUpdateCheckRunning =
    L"Die Versionspr\u00FCfung l\u00E4uft noch. Bitte kurz warten und das Profil erneut erstellen.";

struct Aside {
    fs::path path, aside;
    bool moved = false;
    explicit Aside(fs::path p) : path(std::move(p)), aside(path.wstring() + L".e2e-hdjob") {
        moved = MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
    ~Aside() {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (moved) MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
};


std::set<std::wstring> profileFolders(const fs::path& data) {
    std::set<std::wstring> out;
    if (fs::exists(data / "Profile"))
        for (const auto& e : fs::directory_iterator(data / "Profile")) out.insert(e.path().filename().wstring());
    return out;
}

std::size_t packRequests() {
    std::size_t n = 0;
    for (const std::string& line : net::log()) n += line.rfind(kPackPath + "\t", 0) == 0 ? 1 : 0;
    return n;
}

class HdProfileJob : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::path(r3e2e::launcherDataFolder());
        ASSERT_FALSE(data.empty());
        fs::create_directories(data);
        installed = data / "Rasenko3-HD-Fan-Edition.exe";
        asides.push_back(std::make_unique<Aside>(installed));
        asides.push_back(std::make_unique<Aside>(data / "Aktiv.txt"));
        asides.push_back(std::make_unique<Aside>(data / "HD-Cache"));
        ASSERT_TRUE(CopyFileW((binaryDir() / "Rasenko3-HD-Fan-Edition.exe").c_str(), installed.c_str(), FALSE));
        before = profileFolders(data);
        net::serve(kPackPath, getFile(binaryDir() / "world" / "hdpack" / "HD-Basis-1.pack"));
        net::rules("");
        net::clearLog();
    }
    void TearDown() override {
        for (const std::wstring& leaf : profileFolders(data))
            if (!before.count(leaf)) clearFolder(data / "Profile" / leaf);
        if (fs::exists(data / "Profil-Sicherungen"))
            for (const auto& e : fs::directory_iterator(data / "Profil-Sicherungen"))
                if (!before.count(e.path().filename().wstring())) clearFolder(e.path());
        asides.clear();
        net::rules("");
    }

    // Fills the new-profile form with HD on and presses "Profil erstellen"; while the
    // update check of the start still runs, the launcher asks to wait: the command is
    // given again. Returns the message box text the job ends with, or empty.
    std::wstring createHdProfile(const r3e2e::Launch& l, HWND w, const std::wstring& name) {
        command(w, controlText(w, 11) == L"Erstes Profil anlegen" ? 11 : 20);
        EXPECT_TRUE(waitFor([&] { return GetDlgItem(w, 18) != nullptr; })) << "the new-profile form";
        setText(w, 18, name);
        setText(w, 19, (binaryDir() / "world" / "installations" / "gog").wstring());
        command(w, 13);
        const std::wstring windowed = L"Anzeige: Fenster";
        EXPECT_TRUE(waitFor([&] { return controlText(w, 16).compare(0, windowed.size(), windowed) == 0; }))
            << "HD is on: the display button offers the HD modes, not " << r3e2e::utf8Of(controlText(w, 16));
        for (int attempt = 0; attempt < 60; ++attempt) {
            const std::wstring text = r3e2e::commandUntil(
                l, w, 11, [&] { return GetDlgItem(w, 18) == nullptr && controlText(w, 50) == name; }, IDOK, 180000);
            if (text != kUpdateCheckRunning) return text;
            Sleep(500);
        }
        return L"<the update check did not end>";
    }

    fs::path data, installed;
    std::vector<std::unique_ptr<Aside>> asides;
    std::set<std::wstring> before;
};

}  // namespace

TEST_F(HdProfileJob, TheWindowsJobInstallsTheHdBase) {
    r3e2e::Launch l(installed.wstring(), L"");
    HWND w = l.window();
    ASSERT_NE(w, nullptr);

    // Nothing cached, no other HD folder, and the pack's host answers 503: the job's
    // message, and the staged profile is gone.
    net::rules(kPackPath + "\tstatus\t503\n");
    EXPECT_EQ(r3e2e::utf8Of(createHdProfile(l, w, L"HD ohne Netz")), r3e2e::utf8Of(kDownloadFailed));
    EXPECT_GE(packRequests(), 1u);
    EXPECT_EQ(profileFolders(data), before) << "no profile is left behind";
    // Back in the form after the failure; the profile view for the next attempt.
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 18) == nullptr; }));

    net::rules("");
    net::clearLog();
    EXPECT_EQ(r3e2e::utf8Of(createHdProfile(l, w, L"HD Job")), "");
    EXPECT_GE(packRequests(), 1u) << "the pack was fetched from the server";
    std::set<std::wstring> made;
    for (const std::wstring& leaf : profileFolders(data))
        if (!before.count(leaf)) made.insert(leaf);
    ASSERT_EQ(made.size(), 1u);
    const fs::path folder = data / "Profile" / *made.begin();

    const Profile p = loadProfile(textOf(folder));
    EXPECT_EQ(toUtf8(p.name), "HD Job");
    EXPECT_TRUE(p.hdMode);
    EXPECT_EQ(p.hdVersion, u"1.0.20");
    ASSERT_NE(hdResourceFor(u"D3D_Dll.dll"), nullptr);
    EXPECT_EQ(p.hdDigest, hdResourceFor(u"D3D_Dll.dll")->sha256);
    EXPECT_NO_THROW(checkProfileFiles(realFileSeam(), p));
    const fs::path game = folder / "Spiel";
    for (const HdRecord& r : hdInventory()) {
        const fs::path f = game / pathOf(r.path);
        ASSERT_TRUE(fs::is_regular_file(f)) << toUtf8(r.path);
        const HdResourceFile* res = hdResourceFor(r.path);
        EXPECT_EQ(fileSha256(textOf(f)), res ? res->sha256 : r.sha256) << toUtf8(r.path);
    }
    EXPECT_EQ(getFile(game / "R3HD.ini"), "[Display]\r\nMode=windowed\r\n");
    EXPECT_TRUE(fs::is_regular_file(game / "R3REAL.dll"));
    EXPECT_TRUE(fs::exists(data / "HD-Cache")) << "the downloaded entries are cached";

    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(w); }, 5000));
    EXPECT_EQ(l.exitCode(90000), 0u);

    // The profile's game, as installed, plays the menu session. The world's renderer and
    // DirectDraw layer are no libraries, so the stand-in renderer takes the renderer's place
    // as R3REAL.dll and the layer's "ddraw.dll" steps aside (the loader would take it for
    // the system's); the game logic comes beside the program, and the program is its launch
    // copy (the logic then uses its working folder). The shim, "gl.cfg", "R3HD.ini" and
    // HDAssets stay as the job left them.
    const fs::path standin = binaryDir() / "standin";
    fs::copy_file(standin / "R3REAL.dll", game / "R3REAL.dll", fs::copy_options::overwrite_existing);
    fs::rename(game / "ddraw.dll", game / "ddraw.dll.world");
    fs::copy_file(standin / "logic" / "R3Game.dll", game / "R3Game.dll");
    putFile(game / "rasenko3.exe", makeLaunchCopy(getFile(game / "rasenko3.exe")));
    const struct {
        const char* texture;
        const char* file;
    } bg{"Bilder\\Hintergrund.tga", "hintergrund-24.bmp"};  // a background the world's manifest names
    r3scene::prepareScene(game, r3scene::scenePlan(bg.texture, "shot.bmp"));
    ASSERT_EQ(r3scene::runGame(game), 0u) << getFile(game / "r3game-report.txt");
    const auto report = r3scene::gameReport(game);
    const std::string shotLine = report.count("shot") ? report.at("shot") : std::string();
    EXPECT_NE(shotLine.find(" covered=0"), std::string::npos) << "another window lay over the game: " << shotLine;
    const std::string detail = getFile(game / "r3hd.log");
    EXPECT_NE(detail.find(std::string("replacement=backgrounds/") + bg.file), std::string::npos) << detail;
    const r3scene::Picture shot = r3scene::readBmp(game / "shot.bmp");
    ASSERT_FALSE(shot.empty());
    const DisplayLayout layout = r3scene::pictureIn(shot, display_mode_windowed);
    const r3scene::Samples picture = r3scene::comparePicture(shot, layout, r3scene::hdBackground(bg.file));
    EXPECT_GE(picture.compared, 5000) << picture.describe();
    EXPECT_EQ(picture.matched, picture.compared) << picture.describe();
    // Not the game's own picture upscaled: most samples differ from it.
    const r3scene::Samples native = r3scene::comparePicture(shot, layout, r3scene::nativeBackground(bg.texture));
    EXPECT_LT(native.matched, native.compared / 10) << native.describe();
    const fs::path kept = binaryDir() / "e2e-hd-profile-job-shot.bmp";
    fs::copy_file(game / "shot.bmp", kept, fs::copy_options::overwrite_existing);
    std::printf("screenshot kept in %s\n", kept.string().c_str());
}
