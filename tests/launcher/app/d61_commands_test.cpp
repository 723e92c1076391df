// The window's D6.1 commands in this process, sent to the real main window as WM_COMMAND:
// what the import and the check refuse and in which order, before any dialog opens; the
// file dialogs they open (title and file type) and what a cancelled or a wrong file leaves;
// the refusals of the profile commands for a D6.1 profile. A watcher thread answers every
// dialog of this process from a script: file dialogs get a path or are cancelled, message
// boxes get a button.
#include "launcher/app/app_state.h"
#include "launcher/app/commands.h"
#include "launcher/app/d61_rules.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/view_rules.h"
#include "launcher/content/d61_source.h"

#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include "tests/launcher/app/box_watcher.h"
#include "tests/support/win_folders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace launcher;
using r3test::pumpUntil;

namespace {

using Texts = std::vector<Text>;

// One answer of the script: a path typed into a file dialog (empty: "Abbrechen"), or the
// button that answers a message box.
struct Answer {
    std::wstring path;
    int button = IDNO;
};

// Answers the dialogs of this process in the order they come. What each one showed is kept:
// "Datei: " + title + " | " + the file type shown, or the message box's text.
class DialogScript {
public:
    explicit DialogScript(std::deque<Answer> answers) : answers_(std::move(answers)), thread_([this] { run(); }) {}
    ~DialogScript() {
        stop_ = true;
        thread_.join();
    }
    Texts seen() const {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }

private:
    Answer next() {
        std::lock_guard<std::mutex> hold(lock_);
        if (answers_.empty()) return Answer{};
        Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    void record(Text t) {
        std::lock_guard<std::mutex> hold(lock_);
        seen_.push_back(std::move(t));
    }
    void run() {
        while (!stop_) {
            HWND dlg = r3e2e::windowOf(GetCurrentProcessId(), L"#32770");
            if (!dlg) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            // The file type list tells a file dialog from a message box.
            if (HWND types = GetDlgItem(dlg, cmb1)) {
                wchar_t title[160] = {}, type[160] = {};
                GetWindowTextW(dlg, title, 160);
                SendMessageW(types, WM_GETTEXT, 160, reinterpret_cast<LPARAM>(type));
                record(u"Datei: " + fromWide(title) + u" | " + fromWide(type));
                const Answer a = next();
                if (a.path.empty()) {
                    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
                } else {
                    SendMessageW(dlg, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(a.path.c_str()));
                    SendMessageW(dlg, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(a.path.c_str()));
                    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
                }
            } else {
                std::wstring text;
                EnumChildWindows(dlg, r3e2e::findStatic, reinterpret_cast<LPARAM>(&text));
                record(fromWide(text));
                PostMessageW(dlg, WM_COMMAND, static_cast<WPARAM>(next().button), 0);
            }
            while (IsWindow(dlg) && IsWindowVisible(dlg) && !stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::deque<Answer> answers_;
    Texts seen_;
    std::thread thread_;
};

const Text kZipDialog = u"Datei: RF-Rohfile 2026/27 als ZIP wählen | RF-Rohfile 2026/27";
const Text kBannerDialog = u"Datei: RF 2025/26 von tiefblick · R3_25-26.exe oder kom1.bmp | RF-Banden 2025/26";
const Text kProgramDialog = u"Datei: Im Bundesliga-Testprofil Spiel\\rasenko3.exe wählen | Bundesliga-Testprofil";
const Text kGameRuns = u"Bitte zuerst RASENKO 3 beenden.";
const Text kReserved = u"Dieses Profil ist für D6.1 reserviert. Bitte ein neues Profil anlegen.";
const Text kFixed = u"D6.1 ist ein festes Testprofil. Bitte die Module in einem separaten Profil ändern.";

class D61Commands : public ::testing::Test {
protected:
    void SetUp() override {
        AppState& a = app();
        a.instance = GetModuleHandleW(nullptr);
        a.launcherMode = true;
        a.profiles = {};
        a.form = {};
        a.gameProcess = nullptr;
        a.catalogueFrom = kViewProfiles;
        registerMainWindowClass(a.instance);
        createMainWindow();
        ShowWindow(a.window, SW_SHOW);
        SetForegroundWindow(a.window);
        Profile p;
        p.name = u"Karriere 1";
        p.folder = u"C:\\Daten\\Profile\\RF-K1";
        p.exeDigest = Text(64, u'a');
        p.hdMode = false;
        a.profiles.profiles.push_back(p);
        buildView(kViewProfiles);
        scratch = r3test::freshTestFolder(u"r3-d61cmd-");
    }
    void TearDown() override {
        AppState& a = app();
        a.gameProcess = nullptr;
        joinWorkers();
        if (a.window && IsWindow(a.window)) DestroyWindow(a.window);
        a.window = nullptr;
        a.controls.clear();
        a.profiles = {};
        a.form = {};
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        r3test::removeTree(scratch);
    }
    static Profile& selected() { return app().profiles.profiles[0]; }
    static void send(int id) { SendMessageW(app().window, WM_COMMAND, static_cast<WPARAM>(id), 0); }
    // The dialogs command `id` opened, answered from `answers` (then cancelled / "Nein").
    static Texts dialogsOf(int id, std::deque<Answer> answers = {}) {
        DialogScript script(std::move(answers));
        send(id);
        pumpUntil([] { return false; }, 300);
        return script.seen();
    }
    static void toCatalogue(int from) {
        app().catalogueFrom = from;
        app().catalogueRow = 2;
        buildView(kViewCatalogue);
    }
    Text file(const char16_t* leaf, std::string_view bytes) const {
        const Text path = scratch + u"\\" + leaf;
        HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        CloseHandle(h);
        return path;
    }
    Text scratch;
};

// "Installieren" of the catalogue for the selected profile: without a profile or while the
// game runs it asks for both, then the source check refuses in its order (edition, D6.1,
// FXP, Balancing), each before the first file dialog and without a job.
TEST_F(D61Commands, ImportRefusesTheSourceBeforeAnyDialog) {
    AppState& a = app();
    struct Case {
        const char* what;
        int edition;
        bool d61, r1;
        const char16_t* fxpVersion;
        const char16_t* balancingVersion;
        std::uint32_t balancingCount;
        const char16_t* box;
    } cases[] = {
        {"RF/CD with every other fault", 1, true, true, u"1.47.1", u"0.5", 24,
         u"D6.1 ist nur für die deutsche GOG-Version 1.40 geprüft."},
        {"D6.1 with FXP 1.47.1 and Balancing 0.5 of 24", 0, true, false, u"1.47.1", u"0.5", 24,
         u"Bitte ein normales Ausgangsprofil auswählen. D6.1 bekommt eine eigene Kopie."},
        {"the D6.1 program without the flag", 0, false, true, u"", u"0.5", 22,
         u"Bitte ein normales Ausgangsprofil auswählen. D6.1 bekommt eine eigene Kopie."},
        {"FXP 1.47.1 and Balancing 0.5 of 24", 0, false, false, u"1.47.1", u"0.5", 24,
         u"Bitte FXP vor dem Kombinieren auf 1.50 aktualisieren."},
        {"Balancing 0.5 of 24", 0, false, false, u"", u"0.5", 24, u"Ungeprüfte Balancing-Version."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile& p = selected();
        p.edition = c.edition;
        p.d61 = p.workshop = c.d61;
        p.exeDigest = c.r1 ? referenceDigest(kRefD61Exe) : Text(64, u'a');
        p.fxpVersion = c.fxpVersion;
        p.fxpFlags = p.fxpVersion.empty() ? 0 : 1;
        p.balancingVersion = c.balancingVersion;
        p.balancingCount = c.balancingCount;
        p.balancingMask = 1;
        toCatalogue(kViewProfiles);
        EXPECT_EQ(dialogsOf(85), Texts{c.box});
        EXPECT_EQ(a.view, kViewCatalogue);
        EXPECT_FALSE(a.jobThread.joinable());
    }
    // No profile to copy, or the game holds it open: one text for both.
    a.gameProcess = reinterpret_cast<HANDLE>(1);  // never polled: no timer runs here
    toCatalogue(kViewProfiles);
    EXPECT_EQ(dialogsOf(85), Texts{kD61NeedsProfile});
    a.gameProcess = nullptr;
    a.profiles.profiles.clear();
    toCatalogue(kViewSetup);
    EXPECT_EQ(dialogsOf(85), Texts{kD61NeedsProfile});
    EXPECT_FALSE(a.jobThread.joinable());
}

// The form's D6.1 box and "Auswählen" of the catalogue opened from the form: with save
// games chosen they refuse before the file dialog; without, the dialog for the raw archive
// opens. Cancelled, or with a file that is not the checked archive, nothing is marked.
TEST_F(D61Commands, FormMarksD61OnlyWithTheCheckedFiles) {
    AppState& a = app();
    const Text wrongZip = file(u"RF-Rohfile.zip", "PK\x03\x04 not the archive");
    send(20);
    ASSERT_EQ(a.view, kViewNewProfile);
    send(17);  // copy saves
    ASSERT_TRUE(a.form.copySaves);
    EXPECT_EQ(dialogsOf(90), Texts{kD61NoSaves});
    toCatalogue(kViewNewProfile);
    EXPECT_EQ(dialogsOf(85), Texts{kD61NoSaves});
    EXPECT_FALSE(a.form.d61Source);

    buildView(kViewNewProfile);
    send(17);
    ASSERT_FALSE(a.form.copySaves);
    EXPECT_EQ(dialogsOf(90, {Answer{}}), Texts{kZipDialog}) << "cancelled";
    EXPECT_EQ(dialogsOf(90, {Answer{wide(wrongZip)}}), (Texts{kZipDialog, d61::kRawArchiveMismatch}));
    toCatalogue(kViewNewProfile);
    EXPECT_EQ(dialogsOf(85, {Answer{wide(wrongZip)}}), (Texts{kZipDialog, d61::kRawArchiveMismatch}));
    EXPECT_FALSE(a.form.d61Source);
    EXPECT_TRUE(a.form.d61RawArchive.empty());
    EXPECT_FALSE(a.jobThread.joinable());

    // A marked form is unmarked by the box, which forgets the files.
    buildView(kViewNewProfile);
    a.form.d61Source = true;
    a.form.d61RawArchive = wrongZip;
    a.form.d61BannerSource = scratch;
    EXPECT_EQ(dialogsOf(90), Texts{});
    EXPECT_FALSE(a.form.d61Source);
    EXPECT_TRUE(a.form.d61RawArchive.empty() && a.form.d61BannerSource.empty());
    EXPECT_EQ(a.view, kViewNewProfile);
}

// "Prüfen": a D6.1 profile (flagged or by its program) is checked in place, which the
// running game refuses; any other selection asks for the program file, and a cancelled
// dialog starts nothing.
TEST_F(D61Commands, CheckTakesTheD61ProfileOrAskForTheProgram) {
    AppState& a = app();
    toCatalogue(kViewProfiles);
    EXPECT_EQ(dialogsOf(86), Texts{kProgramDialog});
    EXPECT_FALSE(a.jobThread.joinable());
    a.gameProcess = reinterpret_cast<HANDLE>(1);
    for (bool flagged : {true, false}) {
        SCOPED_TRACE(flagged ? "flagged" : "by its program");
        selected().d61 = selected().workshop = flagged;
        selected().exeDigest = flagged ? Text(64, u'a') : referenceDigest(kRefD61Exe);
        EXPECT_EQ(dialogsOf(86), Texts{kGameRuns});
        EXPECT_FALSE(a.jobThread.joinable());
    }
    // Without a profile (the catalogue of the setup) only the file can be checked.
    a.gameProcess = nullptr;
    a.profiles.profiles.clear();
    toCatalogue(kViewSetup);
    EXPECT_EQ(dialogsOf(86), Texts{kProgramDialog});
    EXPECT_EQ(a.view, kViewCatalogue);
}

// A file of the wrong kind in the dialog of the check: the job reports the unknown state
// and the window returns to the catalogue.
TEST_F(D61Commands, CheckOfAnotherProgramReportsTheUnknownState) {
    AppState& a = app();
    const Text program = file(u"rasenko3.exe", std::string(4096, 'M'));
    toCatalogue(kViewProfiles);
    DialogScript script({Answer{wide(program)}, Answer{L"", IDOK}});
    send(86);
    ASSERT_TRUE(pumpUntil([&] { return script.seen().size() >= 2 && !a.jobThread.joinable(); }, 20000));
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(script.seen(),
              (Texts{kProgramDialog, u"Unbekannter D6.1-Stand. Bei kombinierten Profilen im Vereinsheim prüfen."}));
    EXPECT_EQ(a.view, kViewCatalogue);
}

// The profile commands of a D6.1 profile: copying, the workshop and the rescue refuse it,
// the module management says that it is fixed; a profile with the D6.1 program and no flag
// is one too. Its list shows neither "Kopieren" nor "Fenster-Rettung".
TEST_F(D61Commands, ProfileCommandsRefuseAD61Profile) {
    AppState& a = app();
    for (bool flagged : {true, false}) {
        SCOPED_TRACE(flagged ? "flagged" : "by its program");
        Profile& p = selected();
        p.d61 = p.workshop = flagged;
        p.exeDigest = flagged ? Text(64, u'a') : referenceDigest(kRefD61Exe);
        p.hdMode = true;
        buildView(kViewProfiles);
        EXPECT_EQ(GetDlgItem(a.window, 21), nullptr);
        EXPECT_EQ(GetDlgItem(a.window, kCommandRescue), nullptr);
        for (int id : {21, 60, kCommandRescue}) {
            EXPECT_EQ(dialogsOf(id), Texts{kReserved}) << id;
            EXPECT_EQ(a.view, kViewProfiles);
        }
        EXPECT_EQ(dialogsOf(63), Texts{kFixed});
        EXPECT_EQ(a.view, kViewProfiles);
    }
}

}  // namespace
