// The Bundesliga module D6.1 through the real launcher window under Wine and Xvfb, driven
// by window messages, against the local test server serving the world's module archive and
// FXP release. The refusals, each with its own text in the order the checks run: the
// source check (an RF/CD profile, a D6.1 profile, FXP 1.47.1, Balancing "0.5" with 24
// options) before any file dialog; the world's twins of the raw archive and the banner
// program after their dialogs; an installation that already has "Data.g4" in the job of a
// new profile. The builds: a D6.1 test profile copied from a profile with Balancing 0.5.1
// (a random mask) and FXP 1.50 with its banners from the program, after banner folders
// that lack a picture or hold one of another size were refused by the job; a second one
// with its banners from the picture folder (chosen through "KOM1.BMP"), named with the
// next free number; new profiles with D6.1, one with Balancing 0.5 (a random mask) and
// FXP 1.50, one without. Each is
// checked file by file (profile file check, the 877 files of "Data.g4", the 518 pictures),
// and the source stays byte for byte as it was. "Prüfen" passes on the D6.1 profiles and on
// the plain D6.1 program chosen as a file, and names a combined program an unknown state.
// Last, the source's program edited in an option region that is off: one byte gives the
// PE checksum's text, two bytes that keep the checksum the " SHA " text. No refusal leaves
// a profile or a staging folder. Runs in a data folder of its own.
#include "launcher/app/d61_rules.h"
#include "launcher/content/d61_module.h"
#include "launcher/content/d61_source.h"
#include "launcher/install/d61_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/e2e/launcher_driver.h"
#include "tests/e2e/self_update_driver.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/launcher/updates/net_world.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>

using namespace launcher;
using namespace r3test;
using r3e2e::command;
using r3e2e::controlText;
using r3e2e::setText;
using r3e2e::utf8Of;
using r3e2e::waitFor;

namespace {

const std::string kModulePath = "/kurvenwart/Rasenko3-HD-Assets/main/mods-1/6100001.zip";
const std::string kFxpPath = "/fxp-rasenko3/R3-Rework/releases/download/v1.50/Rasenko3-Patch-1.50.zip";

fs::path world() { return binaryDir() / "world"; }
fs::path d61World() { return world() / "d61"; }

std::set<std::wstring> profileFolders(const fs::path& data) {
    std::set<std::wstring> out;
    if (fs::exists(data / "Profile"))
        for (const auto& e : fs::directory_iterator(data / "Profile")) out.insert(e.path().filename().wstring());
    return out;
}

// One answer of a flow: a path typed into a file dialog (empty: "Abbrechen"), or the button
// that answers a message box.
struct Step {
    std::wstring path;
    int button = IDOK;
};
Step file(const fs::path& p) { return Step{p.wstring(), IDOK}; }
Step button(int b) { return Step{L"", b}; }

// What a flow showed: "Datei: " + a file dialog's title, or a message box's text.
using Shown = std::vector<std::string>;

class D61Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::path(scene.data());
        fs::create_directories(data);
        ASSERT_TRUE(CopyFileW((binaryDir() / "Rasenko3-HD-Fan-Edition.exe").c_str(), scene.installed().c_str(), FALSE));
        const fs::path archive = binaryDir() / "mod-packages" / "main" / "mods-1" / "6100001.zip";
        ASSERT_TRUE(fs::is_regular_file(archive)) << archive.string();
        net::serve(kModulePath, getFile(archive));
        net::serve(kFxpPath, getFile(world() / "fxp" / "Rasenko3-Patch-1.50.zip"));
        net::rules("");
        scratch = scratchFolder("d61-launcher");
    }
    void TearDown() override { clearFolder(scratch); }

    // Posts `id`, then answers every dialog of the launcher with the next step until the
    // steps are used up and `done` holds (or five minutes passed).
    Shown flow(HWND w, int id, std::deque<Step> steps, const std::function<bool()>& done = [] { return true; }) {
        Shown shown;
        command(w, id);
        const bool ended = waitFor(
            [&] {
                HWND dlg = r3e2e::windowOf(launch->pi.dwProcessId, L"#32770");
                if (!dlg) return steps.empty() && done();
                Sleep(200);  // a dialog that has just opened fills its controls first
                const Step step = steps.empty() ? Step{L"", IDCANCEL} : steps.front();
                if (!steps.empty()) steps.pop_front();
                if (HWND name = GetDlgItem(dlg, 0x47C) ? GetDlgItem(dlg, 0x47C) : GetDlgItem(dlg, 0x480)) {
                    shown.push_back("Datei: " + utf8Of(r3e2e::title(dlg)));
                    if (step.path.empty()) {
                        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
                    } else {
                        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.path.c_str()));
                        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
                    }
                } else {
                    std::wstring text;
                    EnumChildWindows(dlg, r3e2e::findStatic, reinterpret_cast<LPARAM>(&text));
                    shown.push_back(utf8Of(text));
                    PostMessageW(dlg, WM_COMMAND, step.button, 0);
                }
                waitFor([&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); }, 10000);
                return false;
            },
            300000);
        if (!ended) shown.push_back("<timeout>");
        return shown;
    }

    bool inList() const { return GetDlgItem(w, 50) != nullptr && GetDlgItem(w, 18) == nullptr; }
    bool inForm() const { return GetDlgItem(w, 90) != nullptr; }

    // Selects the listed profile `name`, paging as needed.
    void select(const std::wstring& name) {
        ASSERT_TRUE(waitFor([&] { return inList(); }));
        while (GetDlgItem(w, 24)) {
            command(w, 24);
            Sleep(200);
        }
        for (int page = 0; page < 10; ++page) {
            for (int k = 0; k < 4; ++k)
                if (controlText(w, 50 + k) == name) {
                    command(w, 50 + k);
                    ASSERT_TRUE(waitFor([&] { return inList(); }));
                    return;
                }
            ASSERT_TRUE(GetDlgItem(w, 25)) << "not listed: " << utf8Of(name);
            command(w, 25);
            Sleep(300);
        }
    }
    // The catalogue on the Bundesliga module, entered from the list or the form.
    void bundesligaCard() {
        command(w, 42);
        ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 86) != nullptr; })) << "the catalogue's Bundesliga card";
    }

    // The one profile folder that is new since `before`.
    fs::path madeSince(const std::set<std::wstring>& before) {
        std::vector<std::wstring> made;
        for (const std::wstring& leaf : profileFolders(data))
            if (!before.count(leaf)) made.push_back(leaf);
        EXPECT_EQ(made.size(), 1u);
        return made.empty() ? fs::path() : data / "Profile" / made[0];
    }

    // A finished D6.1 profile, file by file.
    void expectD61Profile(const fs::path& folder, const char* name) {
        SCOPED_TRACE(name);
        const Profile p = loadProfile(textOf(folder));
        EXPECT_EQ(toUtf8(p.name), name);
        EXPECT_TRUE(p.d61);
        EXPECT_TRUE(p.workshop);
        EXPECT_EQ(p.lock, 7u);
        EXPECT_EQ(getFile(folder / "Fixiert.txt"), std::string("7\0", 2));
        EXPECT_NO_THROW(checkProfileFiles(realFileSeam(), p));
        EXPECT_EQ(failureText([&] { checkD61Profile(realFileSeam(), p); }), "(no failure)");
        EXPECT_EQ(failureText([&] { checkD61Banners(realFileSeam(), textOf(folder / "Spiel")); }), "(no failure)");
        EXPECT_TRUE(fs::is_directory(folder / "Spiel" / "saves"));
        EXPECT_TRUE(fs::is_empty(folder / "Spiel" / "saves"));
    }

    // Opens the Balancing options of the form (view 3), flips a seeded choice of options
    // and returns to the form.
    void randomOptions(std::uint32_t seed, int count) {
        command(w, 15);
        ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 100) != nullptr; }));
        std::mt19937 random(seed);
        for (int i = 0; i < 8; ++i) command(w, 100 + static_cast<int>(random() % static_cast<unsigned>(count)));
        Sleep(300);
        command(w, 11);
        ASSERT_TRUE(waitFor([&] { return inForm(); }));
    }

    void start() {
        launch = std::make_unique<r3e2e::Launch>(scene.installed(), L"");
        w = launch->window();
        ASSERT_NE(w, nullptr);
    }
    static fs::path zip() { return d61World() / "RF-Rohfile 2026-27.zip"; }
    static fs::path bannerProgram() { return d61World() / "R3_25-26.exe"; }
    static fs::path bannerFolder() { return d61World() / "banners"; }

    r3e2e::DataFolderScene scene;
    fs::path data, scratch;
    std::unique_ptr<r3e2e::Launch> launch;
    HWND w = nullptr;
};

const std::string kNoSource = "Bitte ein normales Ausgangsprofil ausw\xC3\xA4hlen. D6.1 bekommt eine eigene Kopie.";
const std::string kZipDialog = "Datei: RF-Rohfile 2026/27 als ZIP w\xC3\xA4hlen";
const std::string kBannerDialog = "Datei: RF 2025/26 von tiefblick \xC2\xB7 R3_25-26.exe oder kom1.bmp";
const std::string kProgramDialog = "Datei: Im Bundesliga-Testprofil Spiel\\rasenko3.exe w\xC3\xA4hlen";

// A readable "profil.txt" that the source check must refuse (no files needed behind it:
// the check comes first).
std::wstring fakeProfile(const std::wstring& marker, const std::wstring& name, int edition, std::uint32_t mask,
                         unsigned count, const std::wstring& fxp) {
    return marker + L"\n" + name + L"\nC:\\Quelle\n" + std::to_wstring(edition) + L"\n0\n" + std::to_wstring(mask) +
           L"\n0\n" + std::wstring(64, L'e') + L"\n1.0.13 0.5 " + wide(referenceDigest(kRefHd1013)) + L" " +
           std::to_wstring(count) + L"\n" + fxp;
}

}  // namespace


// Every refusal comes with its own text, in the order the checks run: the source check
// (edition, D6.1, FXP, Balancing) before any dialog, then the raw archive after its dialog,
// the banner program after the question, and an installation that already has "Data.g4"
// in the job of a new profile, which leaves no profile behind.
TEST_F(D61Launcher, RefusesWithItsTextsInTheOrderOfTheChecks) {
    const struct {
        const wchar_t* leaf;
        std::wstring text;
        std::string message;
    } refused[] = {
        {L"RF-z1", fakeProfile(L"RFD3", L"Z1 RF-CD", 1, 1, 24, L"1.47.1 1\n"),
         "D6.1 ist nur f\xC3\xBCr die deutsche GOG-Version 1.40 gepr\xC3\xBC" "ft."},
        {L"RF-z2", fakeProfile(L"RFD3", L"Z2 D6.1", 0, 1, 24, L"1.47.1 1\n"), kNoSource},
        {L"RF-z3", fakeProfile(L"RF3", L"Z3 FXP 1.47.1", 0, 1, 24, L"1.47.1 1\n"),
         "Bitte FXP vor dem Kombinieren auf 1.50 aktualisieren."},
        {L"RF-z4", fakeProfile(L"RF2", L"Z4 Balancing 24", 0, 1, 24, L""), "Ungepr\xC3\xBC" "fte Balancing-Version."},
        // Passes the source check: the chosen files are refused next.
        {L"RF-z5", fakeProfile(L"RF2", L"Z5 Quelle", 0, 1, 22, L""), ""},
    };
    fs::create_directories(data / "Profile");
    for (const auto& r : refused) {
        fs::create_directories(data / "Profile" / r.leaf);
        r3e2e::writeUtf16((data / "Profile" / r.leaf / "profil.txt").wstring(), r.text);
    }
    start();
    for (const auto& r : refused) {
        if (r.message.empty()) continue;
        SCOPED_TRACE(utf8Of(r.leaf));
        select(wide(loadProfile(textOf(data / "Profile" / r.leaf)).name));
        bundesligaCard();
        EXPECT_EQ(flow(w, 85, {button(IDOK)}), Shown{r.message});
        EXPECT_NE(GetDlgItem(w, 86), nullptr) << "the card stays";
        command(w, 11);
    }
    const fs::path twins = d61World() / "twins";
    select(L"Z5 Quelle");
    bundesligaCard();
    EXPECT_EQ(flow(w, 85, {Step{}}), Shown{kZipDialog}) << "cancelled";
    EXPECT_EQ(flow(w, 85, {file(twins / "RF-Rohfile 2026-27.one-byte-changed.zip"), button(IDOK)}),
              (Shown{kZipDialog, toUtf8(d61::kRawArchiveMismatch)}));
    EXPECT_EQ(flow(w, 85, {file(twins / "RF-Rohfile 2026-27.one-byte-short.zip"), button(IDOK)}),
              (Shown{kZipDialog, toUtf8(d61::kRawArchiveMismatch)}));
    EXPECT_EQ(flow(w, 85, {file(zip()), button(IDNO)}), (Shown{kZipDialog, toUtf8(kD61Question)})) << "Nein";
    EXPECT_EQ(flow(w, 85, {file(zip()), button(IDYES), file(twins / "R3_25-26.one-byte-changed.exe"), button(IDOK)}),
              (Shown{kZipDialog, toUtf8(kD61Question), kBannerDialog, toUtf8(d61::kBannerProgramMismatch)}));
    EXPECT_EQ(flow(w, 85, {file(zip()), button(IDYES), file(bannerProgram()), button(IDNO)}),
              (Shown{kZipDialog, toUtf8(kD61Question), kBannerDialog,
                     "Neue D6.1-Kopie von \xE2\x80\x9EZ5 Quelle\xE2\x80\x9C ohne Spielst\xC3\xA4nde erstellen?"}))
        << "the copy question answered Nein";
    command(w, 11);
    ASSERT_TRUE(waitFor([&] { return inList(); }));
    for (const auto& r : refused) clearFolder(data / "Profile" / r.leaf);

    // The new-profile form: save games chosen refuse D6.1 before the dialog; an installation
    // with "Data.g4" of its own gets as far as the job, which refuses it.
    const fs::path install = scratch / "gog-mit-data-g4";
    fs::copy(world() / "installations" / "gog", install, fs::copy_options::recursive);
    putFile(install / "Data.g4" / "AVereine.sav", "an older league set-up");
    const std::set<std::wstring> before = profileFolders(data);
    command(w, 20);
    ASSERT_TRUE(waitFor([&] { return inForm(); }));
    setText(w, 18, L"Mit Data.g4");
    setText(w, 19, install.wstring());
    command(w, 17);
    EXPECT_EQ(flow(w, 90, {button(IDOK)}), Shown{toUtf8(kD61NoSaves)});
    command(w, 17);
    EXPECT_EQ(flow(w, 90, {file(zip()), button(IDYES), file(bannerFolder() / "kom1.bmp")}),
              (Shown{kZipDialog, toUtf8(kD61Question), kBannerDialog}));
    ASSERT_TRUE(waitFor([&] { return inForm() && controlText(w, 18) == L"Mit Data.g4"; }));
    // Save games chosen after D6.1 was marked: the build refuses them before its job.
    command(w, 17);
    EXPECT_EQ(flow(w, 11, {button(IDOK)}), Shown{"F\xC3\xBCr D6.1 eine neue Karriere starten."});
    EXPECT_EQ(profileFolders(data), before);
    command(w, 17);
    Sleep(300);
    EXPECT_EQ(flow(w, 11, {button(IDOK)}), Shown{"Data.g4 muss neu angelegt werden."});
    EXPECT_TRUE(waitFor([&] { return inForm(); })) << "the form stays";
    EXPECT_EQ(profileFolders(data), before) << "no profile and no staging folder";
    PostMessageW(w, WM_CLOSE, 0, 0);
}

// Two D6.1 test profiles of a profile with Balancing 0.5.1 and FXP 1.50 (banners from the
// program, then from the folder), a new profile with D6.1, and the check of both kinds.
TEST_F(D61Launcher, BuildsTestProfilesAndANewProfileAndChecksThem) {
    start();
    // The source: GOG 1.40 with Balancing and FXP 1.50 from the form, then Balancing 0.5.1
    // from its package with a random choice of its 24 options.
    command(w, 11);
    ASSERT_TRUE(waitFor([&] { return inForm(); }));
    setText(w, 18, L"Quelle");
    setText(w, 19, (world() / "installations" / "gog").wstring());
    command(w, 14);
    command(w, 74);
    Sleep(300);
    ASSERT_EQ(flow(w, 11, {}, [&] { return inList() && controlText(w, 50) == L"Quelle"; }), Shown{});
    const std::set<std::wstring> one = profileFolders(data);
    ASSERT_EQ(one.size(), 1u);
    const fs::path source = data / "Profile" / *one.begin();
    auto record = [&](const fs::path& folder) {
        try {
            return loadProfile(textOf(folder));
        } catch (const Failure&) {
            return Profile{};
        }
    };
    command(w, 63);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 67) != nullptr; })) << "the module management";
    const Shown update = flow(w, 67, {file(binaryDir() / "mod-packages" / "balancing-0.5.1-24.r3mod"), button(IDYES)},
                              [&] { return GetDlgItem(w, 67) != nullptr && record(source).balancingCount == 24; });
    ASSERT_EQ(update.size(), 2u) << (update.empty() ? "" : update.back());
    command(w, 70);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 123) != nullptr; })) << "the 24 options";
    std::mt19937 random(6100001);
    for (int i = 0; i < 9; ++i) command(w, 100 + static_cast<int>(random() % 24u));
    Sleep(300);
    const std::uint32_t maskBefore = record(source).balancingMask;
    EXPECT_EQ(flow(w, 11, {}, [&] { return GetDlgItem(w, 67) != nullptr && record(source).balancingMask != maskBefore; }),
              Shown{});
    command(w, 11);
    ASSERT_TRUE(waitFor([&] { return inList(); }));
    const Profile quelle = record(source);
    ASSERT_EQ(toUtf8(quelle.balancingVersion), "0.5.1");
    ASSERT_EQ(toUtf8(quelle.fxpVersion), "1.50");
    std::printf("[ points ] source: Balancing 0.5.1 mask %06x, FXP flags %u\n", quelle.balancingMask, quelle.fxpFlags);
    const Tree sourceBefore = treeOf(source);

    // A banner folder without one of its pictures, or with one of another size: the job
    // refuses it, naming the picture, and no profile appears.
    select(L"Quelle");
    bundesligaCard();
    for (const auto& [twin, picture] : {std::pair{"banners-missing-kom240", "kom240.bmp"},
                                        std::pair{"banners-wrong-size-Bande36", "Bande36.bmp"}}) {
        SCOPED_TRACE(twin);
        const Shown s = flow(w, 85, {file(zip()), button(IDYES), file(d61World() / "twins" / twin / "kom1.bmp"),
                                     button(IDYES), button(IDOK)});
        ASSERT_EQ(s.size(), 5u) << (s.empty() ? "" : s.back());
        EXPECT_NE(s[4].find(picture), std::string::npos) << s[4];
        EXPECT_EQ(profileFolders(data), one);
        ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 86) != nullptr; })) << "back on the card";
    }

    // The test profile with its banners from the program.
    const Shown made1 = flow(w, 85, {file(zip()), button(IDYES), file(bannerProgram()), button(IDYES), button(IDOK)});
    ASSERT_EQ(made1.size(), 5u) << (made1.empty() ? "" : made1.back());
    EXPECT_EQ(made1[4], toUtf8(kD61TestProfileReady));
    const fs::path test1 = madeSince(one);
    ASSERT_FALSE(test1.empty());
    expectD61Profile(test1, "Bundesliga D6.1 (Test)");
    EXPECT_EQ(record(test1).balancingMask, quelle.balancingMask);
    EXPECT_EQ(record(test1).fxpFlags, quelle.fxpFlags);
    EXPECT_TRUE(waitFor([&] { return inList(); }));
    EXPECT_EQ(controlText(w, 21), L"<none>") << "a D6.1 profile offers no copy";

    // The second one, its banners from the folder chosen through "KOM1.BMP".
    const std::set<std::wstring> two = profileFolders(data);
    select(L"Quelle");
    bundesligaCard();
    const Shown made2 =
        flow(w, 85, {file(zip()), button(IDYES), file(bannerFolder() / "KOM1.BMP"), button(IDYES), button(IDOK)});
    ASSERT_EQ(made2.size(), 5u) << (made2.empty() ? "" : made2.back());
    EXPECT_EQ(made2[3], "Neue D6.1-Kopie von \xE2\x80\x9EQuelle\xE2\x80\x9C ohne Spielst\xC3\xA4nde erstellen?");
    const fs::path test2 = madeSince(two);
    ASSERT_FALSE(test2.empty());
    expectD61Profile(test2, "Bundesliga D6.1 (Test) 2");
    EXPECT_EQ(treeOf(source), sourceBefore) << "the source profile changed";

    // A new profile with D6.1, Balancing 0.5 (a random mask) and FXP 1.50.
    const std::set<std::wstring> three = profileFolders(data);
    command(w, 20);
    ASSERT_TRUE(waitFor([&] { return inForm(); }));
    setText(w, 18, L"Neue Liga");
    setText(w, 19, (world() / "installations" / "gog").wstring());
    randomOptions(2627, 22);
    command(w, 74);
    Sleep(300);
    EXPECT_EQ(flow(w, 90, {file(zip()), button(IDYES), file(bannerProgram())}),
              (Shown{kZipDialog, toUtf8(kD61Question), kBannerDialog}));
    ASSERT_TRUE(waitFor([&] { return inForm() && controlText(w, 18) == L"Neue Liga"; }));
    EXPECT_EQ(flow(w, 11, {button(IDOK)}), Shown{toUtf8(kD61NewProfileReady)});
    const fs::path fresh = madeSince(three);
    ASSERT_FALSE(fresh.empty());
    expectD61Profile(fresh, "Neue Liga");
    EXPECT_EQ(toUtf8(record(fresh).balancingVersion), "0.5");
    EXPECT_NE(record(fresh).balancingMask, 0u);
    EXPECT_NE(record(fresh).fxpFlags, 0u);
    std::printf("[ points ] new profile: Balancing 0.5 mask %06x, FXP flags %u\n", record(fresh).balancingMask,
                record(fresh).fxpFlags);

    // D6.1 alone in a new profile: its program is the one the check of a chosen file knows.
    const std::set<std::wstring> four = profileFolders(data);
    command(w, 20);
    ASSERT_TRUE(waitFor([&] { return inForm(); }));
    setText(w, 18, L"Nur D6.1");
    setText(w, 19, (world() / "installations" / "gog").wstring());
    EXPECT_EQ(flow(w, 90, {file(zip()), button(IDYES), file(bannerProgram())}),
              (Shown{kZipDialog, toUtf8(kD61Question), kBannerDialog}));
    ASSERT_TRUE(waitFor([&] { return inForm() && controlText(w, 18) == L"Nur D6.1"; }));
    EXPECT_EQ(flow(w, 11, {button(IDOK)}), Shown{toUtf8(kD61NewProfileReady)});
    const fs::path plain = madeSince(four);
    ASSERT_FALSE(plain.empty());
    expectD61Profile(plain, "Nur D6.1");

    // "Prüfen": the selected D6.1 profile in place (combined with Balancing 0.5.1 and FXP
    // 1.50), then a chosen program file: the plain D6.1 one passes; a combined one is
    // named an unknown state, to be checked in the profile list; the source's own has no
    // D6.1 at all.
    const std::string passed = toUtf8(kD61CheckPassed);
    const std::string unknown = "Unbekannter D6.1-Stand. Bei kombinierten Profilen im Vereinsheim pr\xC3\xBC" "fen.";
    ASSERT_TRUE(waitFor([&] { return inList(); }));
    for (const wchar_t* name : {L"Bundesliga D6.1 (Test)", L"Neue Liga"}) {
        select(name);
        bundesligaCard();
        EXPECT_EQ(flow(w, 86, {button(IDOK)}), Shown{passed}) << utf8Of(name);
        command(w, 11);
    }
    select(L"Quelle");
    bundesligaCard();
    EXPECT_EQ(flow(w, 86, {file(plain / "Spiel" / "rasenko3.exe"), button(IDOK)}), (Shown{kProgramDialog, passed}));
    EXPECT_EQ(flow(w, 86, {file(test2 / "Spiel" / "rasenko3.exe"), button(IDOK)}), (Shown{kProgramDialog, unknown}));
    EXPECT_EQ(flow(w, 86, {file(source / "Spiel" / "rasenko3.exe"), button(IDOK)}), (Shown{kProgramDialog, unknown}));
    EXPECT_EQ(treeOf(source), sourceBefore);
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(launch->exitCode(30000), 0u);

    // The source's program edited in a region of an option that is off (its record made to
    // agree, so that only the proof of the program can tell). One byte alone breaks the PE
    // checksum, which is proved first; two bytes that keep the checksum are found by the
    // option's digest, named in the text. Neither import makes a profile.
    const d61::ProgramFacts& facts = d61::programFacts();
    const d61::BalancingRegions* regions = nullptr;
    for (const d61::BalancingRegions& b : facts.balancing)
        if (b.version == u"0.5.1") regions = &b;
    ASSERT_NE(regions, nullptr);
    const std::string original = getFile(source / "Spiel" / "rasenko3.exe");
    // An even position p with p and p + 2 in the region, whose 16-bit words can go one up
    // and one down without a carry: the image checksum (a sum of those words) stays.
    const d61::Region* off = nullptr;
    std::size_t at = 0;
    for (const d61::Region& r : regions->regions) {
        if ((quelle.balancingMask >> r.option & 1u) != 0) continue;
        for (std::size_t p = (r.offset + 1) & ~std::size_t{1}; p + 2 < r.offset + r.length; p += 2)
            if (static_cast<unsigned char>(original[p]) != 0xFF && static_cast<unsigned char>(original[p + 2]) != 0) {
                off = &r;
                at = p;
                break;
            }
        if (off) break;
    }
    ASSERT_NE(off, nullptr) << "the random mask left an option off";
    auto refusedWith = [&](const std::string& program) {
        putFile(source / "Spiel" / "rasenko3.exe", program);
        Profile changed = quelle;
        changed.exeDigest = fileSha256(textOf(source / "Spiel" / "rasenko3.exe"));
        saveProfile(changed);
        start();  // the list as it is on disk now
        const std::set<std::wstring> before = profileFolders(data);
        select(L"Quelle");
        bundesligaCard();
        const Shown shown = flow(w, 85, {file(zip()), button(IDYES), file(bannerProgram()), button(IDYES), button(IDOK)});
        EXPECT_EQ(profileFolders(data), before) << "the refused import left a profile or its staging folder";
        PostMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_EQ(launch->exitCode(30000), 0u);
        return shown.size() == 5 ? shown[4] : "<" + std::to_string(shown.size()) + " dialogs>";
    };
    std::string oneByte = original;
    oneByte[at] = static_cast<char>(oneByte[at] + 1);
    EXPECT_EQ(refusedWith(oneByte), "D6.1 PE-Pr\xC3\xBC" "fsumme falsch.");
    std::string twoBytes = oneByte;
    twoBytes[at + 2] = static_cast<char>(twoBytes[at + 2] - 1);
    EXPECT_EQ(refusedWith(twoBytes), toUtf8(d61::kProgramMismatch) + " SHA " + regions->off[off->option].substr(0, 12));
}
