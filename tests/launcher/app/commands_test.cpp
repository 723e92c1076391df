// The window's commands in this process, sent to the real main window as WM_COMMAND (so a
// refusal is shown as the window procedure shows it) with the real message box answered
// "Nein" by a watcher thread: what a command that cannot run says and when, where the
// module management's forms lead back to, the keyboard focus after a message box, and the
// guard that drops the second click of a double click whose first one replaced the view.
#include "launcher/app/app_state.h"
#include "launcher/app/commands.h"
#include "launcher/app/main_window.h"
#include "launcher/app/module_commands.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/view_rules.h"
#include "launcher/content/hd_check.h"
#include "launcher/install/game_config.h"
#include "tests/launcher/content/hd_log_fixture.h"

#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include "tests/launcher/app/box_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace launcher;
using r3test::BoxWatcher;
using r3test::pumpUntil;

namespace {


class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        AppState& a = app();
        a.instance = GetModuleHandleW(nullptr);
        a.launcherMode = true;
        a.profiles = {};
        a.form = {};
        a.gameProcess = nullptr;
        registerMainWindowClass(a.instance);
        createMainWindow();
        ShowWindow(a.window, SW_SHOW);
        SetForegroundWindow(a.window);
        Profile p;
        p.name = u"Karriere 1";
        p.folder = u"C:\\Daten\\Profile\\RF-K1";
        p.hdVersion = u"1.0.20";
        a.profiles.profiles.push_back(p);
        buildView(kViewProfiles);
    }
    void TearDown() override {
        AppState& a = app();
        a.gameProcess = nullptr;
        if (a.window && IsWindow(a.window)) DestroyWindow(a.window);
        a.window = nullptr;
        a.controls.clear();
        a.profiles = {};
        a.form = {};
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    static Profile& selected() { return app().profiles.profiles[0]; }
    // As a button sends it; the window procedure shows what the command throws.
    static void send(int id) { SendMessageW(app().window, WM_COMMAND, static_cast<WPARAM>(id), 0); }
    // The boxes `id` showed, each answered "Nein" (or OK).
    static std::vector<Text> boxesOf(int id) {
        BoxWatcher watcher(IDNO);
        send(id);
        pumpUntil([] { return false; }, 100);
        return watcher.texts();
    }
    static HWND control(int id) { return GetDlgItem(app().window, id); }
};

using Texts = std::vector<Text>;

// A command whose operation this version does not carry says so as its only box, after
// the module management's own refusals and before any question or file dialog; "HD" asks
// its question (answered "Nein" here) and starts nothing.
TEST_F(Commands, ModuleCommandsThatCannotRunSaySoBeforeAsking) {
    AppState& a = app();
    struct Case {
        const char* what;
        int id;
        bool hd;
        std::uint32_t balancing, fxpFlags, lock;
        Texts boxes;
    } cases[] = {
        {"HD off", 13, false, 0, 0, 0,
         {u"HD im aktuellen Profil aktivieren? Fehlende Dateien werden von GitHub geladen (ca. 304 MiB)."}},
        {"HD on", 13, true, 0, 0, 0, {u"HD im aktuellen Profil deaktivieren? Eigene HD-Dateien bleiben erhalten."}},
        // Without a feed nothing newer is known: said before any question.
        {"HD update", 68, true, 0, 0, 0, {u"Kein neuerer Stand verfügbar. Für lokale Pakete „Datei …“ wählen."}},
        {"Balancing update", 69, true, 1, 0, 0,
         {u"Kein neuerer Stand verfügbar. Für lokale Pakete „Datei …“ wählen."}},
        {"Balancing update, Balancing fixed", 69, true, 1, 0, kLockBalancing, {u"Bitte zuerst die Version freigeben."}},
        {"Balancing file, Balancing off", 67, true, 0, 0, 0, {u"Bitte die Mod zuerst aktivieren."}},
        {"HD file, HD fixed", 66, true, 0, 0, kLockHd, {u"Bitte zuerst die Version freigeben."}},
        {"FXP 1.50 over 1.47.1", 77, true, 0, 1, 0,
         {u"FXP 1.50 von GitHub laden und im aktuellen Profil installieren? Die bisherige Auswahl bleibt erhalten."}},
        {"FXP 1.50, FXP fixed", 77, true, 0, 1, kLockFxp,
         {u"Der FXP-Patch passt nicht zu diesen Dateien. Das bisherige Profil bleibt erhalten."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selected().hdMode = c.hd;
        selected().balancingMask = c.balancing;
        selected().fxpFlags = c.fxpFlags;
        selected().fxpVersion = c.fxpFlags ? Text(u"1.47.1") : Text();
        selected().lock = c.lock;
        buildView(kViewManage);
        EXPECT_EQ(boxesOf(c.id), c.boxes);
        EXPECT_EQ(a.view, kViewManage);
        EXPECT_FALSE(a.jobThread.joinable());
    }
    // A feed with newer states: the question names the module and the version, "Nein"
    // starts nothing; a feed for a newer launcher offers nothing.
    updates::Feed feed;
    feed.launcher = u"0.7.2";
    feed.hd = u"1.0.28";
    feed.hdId = 7320;
    feed.balancing = u"0.6";
    feed.balancingId = 7310;
    a.feed = feed;
    selected().hdMode = true;
    selected().balancingMask = 1;
    selected().lock = 0;
    buildView(kViewManage);
    const Text end = u" im aktuellen Profil installieren? Spielstände und persönliche Einstellungen bleiben erhalten.";
    EXPECT_EQ(boxesOf(68), Texts{u"HD 1.0.28 von GitHub" + end});
    EXPECT_EQ(boxesOf(69), Texts{u"Balancing 0.6 von GitHub" + end});
    EXPECT_FALSE(a.jobThread.joinable());
    a.feed->launcher = u"0.8";
    EXPECT_EQ(boxesOf(68), Texts{u"Kein neuerer Stand verfügbar. Für lokale Pakete „Datei …“ wählen."});
    a.feed.reset();
    // While the game runs every one of them says that first.
    a.gameProcess = reinterpret_cast<HANDLE>(1);  // never polled: no timer runs here
    buildView(kViewManage);
    for (int id : {13, 66, 67, 75, 77}) EXPECT_EQ(boxesOf(id), Texts{u"Bitte zuerst RASENKO 3 beenden."}) << id;
}

// "Installieren …" of the FXP row and "Optionen" of the Balancing row lead back to the
// module management of the same profile: "Zurück" and Escape at once, the main button with
// the notice (Balancing) or, for FXP options left as they are, without a job. The
// new-profile form never opens with the existing profile in it.
TEST_F(Commands, ModuleManagementFormsReturnToTheSameProfile) {
    AppState& a = app();
    struct Case {
        const char* what;
        int open, expectView;
        std::uint32_t fxpFlags;
        int leave;
        Texts boxes;
    } cases[] = {
        {"FXP not installed, Zurück", 75, kViewFxp, 0, kCommandBack, {}},
        {"FXP installed, Änderungen speichern unchanged", 75, kViewFxp, 1, kCommandPrimary, {}},
        {"FXP installed, Zurück", 75, kViewFxp, 1, kCommandBack, {}},
        // The same options as the profile's: nothing to change, no job.
        {"Balancing, Fertig", 70, kViewBalancing, 0, kCommandPrimary, {}},
        {"Balancing, Zurück", 70, kViewBalancing, 0, kCommandBack, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selected().fxpFlags = c.fxpFlags;
        selected().fxpVersion = c.fxpFlags ? Text(u"1.50") : Text();
        buildView(kViewManage);
        send(c.open);
        ASSERT_EQ(a.view, c.expectView);
        if (c.open == 75 && c.leave == kCommandBack) send(80);  // an option toggled on the way
        EXPECT_EQ(boxesOf(c.leave), c.boxes);
        EXPECT_EQ(a.view, kViewManage);
        EXPECT_EQ(a.profiles.selected, 0u);
        EXPECT_FALSE(a.jobThread.joinable());
    }
}

// FXP switched on in the form: "Profil erstellen" runs the form's own checks first and
// builds nothing when they refuse.
TEST_F(Commands, NewProfileWithFxpChecksTheFormFirst) {
    AppState& a = app();
    send(20);
    ASSERT_EQ(a.view, kViewNewProfile);
    SetWindowTextW(control(kFieldName), L"Karriere 1");  // taken: the name check refuses it
    SetWindowTextW(control(kFieldFolder), L"C:\\nirgends");
    send(74);
    EXPECT_EQ(boxesOf(kCommandPrimary), Texts{u"Dieser Profilname ist bereits vergeben."});
    EXPECT_EQ(a.view, kViewNewProfile);
    EXPECT_FALSE(a.jobThread.joinable());
    EXPECT_EQ(a.profiles.profiles.size(), 1u);
}

// "Fenster-Rettung" and "Umbenennen" while the game runs: refused before the question or
// the form.
TEST_F(Commands, RescueAndRenameRefuseWhileTheGameRuns) {
    AppState& a = app();
    selected().hdMode = true;
    buildView(kViewProfiles);
    ASSERT_NE(control(kCommandRescue), nullptr);
    a.gameProcess = reinterpret_cast<HANDLE>(1);
    for (int id : {kCommandRescue, 22}) {
        EXPECT_EQ(boxesOf(id), Texts{u"Bitte zuerst RASENKO 3 beenden."}) << id;
        EXPECT_EQ(a.view, kViewProfiles);
        EXPECT_FALSE(a.jobThread.joinable());
    }
    a.gameProcess = nullptr;
    const Texts asked = boxesOf(kCommandRescue);  // the question, answered "Nein"
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(u"Eine separate Profilkopie im Fenster"), Text::npos);
}

// After a message box the focus is where it was, so typing and Enter reach the control the
// player had; a refused name puts it into the name field.
TEST_F(Commands, FocusAfterAMessageBox) {
    AppState& a = app();
    auto focusedId = [] { return GetFocus() ? GetDlgCtrlID(GetFocus()) : -1; };
    buildView(kViewManage);
    SetFocus(control(13));
    ASSERT_EQ(focusedId(), 13);
    // The question answered "Nein"; then the view is built again.
    EXPECT_EQ(boxesOf(13), Texts{u"HD im aktuellen Profil deaktivieren? Eigene HD-Dateien bleiben erhalten."});
    pumpUntil([&] { return focusedId() == 13; }, 1000);
    EXPECT_EQ(focusedId(), 13) << "the HD button keeps the focus";

    send(kCommandBack);
    send(20);
    ASSERT_EQ(a.view, kViewNewProfile);
    SetWindowTextW(control(kFieldName), L"KARRIERE 1");
    SetFocus(control(kCommandPrimary));  // as the click on "Profil erstellen" leaves it
    EXPECT_EQ(boxesOf(kCommandPrimary), Texts{u"Dieser Profilname ist bereits vergeben."});
    pumpUntil([&] { return focusedId() == kFieldName; }, 1000);
    EXPECT_EQ(focusedId(), kFieldName);

    // A box ticked from the keyboard rebuilds the form; the focus stays on that box.
    SetFocus(control(13));
    send(13);
    EXPECT_TRUE(a.form.hd);
    EXPECT_EQ(focusedId(), 13);
}

// A press of the left button at screen point `screen`, as the message loop receives it for
// the control of the current view under that point.
MSG pressAt(POINT screen, unsigned time) {
    POINT client = screen;
    ScreenToClient(app().window, &client);
    MSG m{};
    m.hwnd = ChildWindowFromPointEx(app().window, client, CWP_SKIPINVISIBLE);
    POINT local = screen;
    ScreenToClient(m.hwnd, &local);
    m.message = WM_LBUTTONDOWN;
    m.lParam = MAKELPARAM(local.x, local.y);
    m.time = time;
    return m;
}

POINT centreOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The second press of a double click on "Neu aufbauen" lands on the form's D6.1 box and is
// dropped; a slower one, a box ticked twice and a press beside any control are not.
TEST_F(Commands, SecondClickOnAReplacedViewIsDropped) {
    AppState& a = app();
    const unsigned t = GetTickCount();
    const POINT rebuild = centreOf(control(21));
    const MSG first = pressAt(rebuild, t);
    ASSERT_EQ(first.hwnd, control(21));
    EXPECT_FALSE(dropsStalePress(first));
    send(21);
    ASSERT_EQ(a.view, kViewNewProfile);
    MSG second = pressAt(rebuild, t + 100);
    ASSERT_EQ(second.hwnd, control(90));
    EXPECT_TRUE(dropsStalePress(second)) << "second half of the double click";
    second.time = t + 100 + GetDoubleClickTime() + 1;
    EXPECT_FALSE(dropsStalePress(second)) << "a click after the double-click time";

    // The HD box ticked twice quickly: its view is rebuilt, but it is the same box.
    const POINT hd = centreOf(control(13));
    EXPECT_FALSE(dropsStalePress(pressAt(hd, t + 5000)));
    send(13);
    EXPECT_FALSE(dropsStalePress(pressAt(hd, t + 5100)));
    // A press on the window's own area belongs to none of the controls.
    MSG background = pressAt(hd, t + 5150);
    background.hwnd = a.window;
    send(15);  // the options replace the form
    EXPECT_FALSE(dropsStalePress(background));
}

// The package dialog of "Datei …": signed packages only, opened in the user's documents.
TEST(PackageDialog, FiltersPackagesAndStartsInTheDocuments) {
    wchar_t documents[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)));
    std::atomic<bool> stop{false};
    std::wstring title, folder, filter;
    std::thread watcher([&] {
        while (!stop) {
            if (HWND dlg = r3e2e::windowOf(GetCurrentProcessId(), L"#32770")) {
                wchar_t t[128] = {};
                GetWindowTextW(dlg, t, 128);
                title = t;
                wchar_t f[MAX_PATH] = {};
                SendMessageW(dlg, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(f));
                folder = f;
                HWND types = GetDlgItem(dlg, cmb1);
                wchar_t shown[128] = {};
                if (types) SendMessageW(types, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(shown));
                filter = shown;
                PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const std::optional<Text> chosen = pickPackageFile(nullptr);
    stop = true;
    watcher.join();
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(title, L"Signiertes Mod-Paket");
    EXPECT_EQ(filter, L"Signiertes Mod-Paket (*.r3mod)");
    EXPECT_EQ(_wcsicmp(folder.c_str(), documents), 0) << "opened in " << fromWide(folder).size();
}

}  // namespace

// "HD-Check" in the catalogue reports on the selected profile's last run: the log the shim
// wrote in a menu session and a "gl.cfg" in its HD form say that HD worked.
TEST_F(Commands, HdCheckReportsTheLastRunOfTheSelectedProfile) {
    const std::wstring root = L"C:\\r3-hdcheck-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring game = root + L"\\Spiel";
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    auto write = [&](const wchar_t* name, std::string_view bytes) {
        HANDLE h = CreateFileW((game + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        CloseHandle(h);
    };
    selected().folder = fromWide(root);
    selected().hdMode = true;
    buildView(kViewCatalogue);
    const Texts none = boxesOf(92);
    write(L"gl.cfg", freshGlCfg());
    write(L"r3hd.log", kShimMenuRunLog);
    const Texts good = boxesOf(92);
    DeleteFileW((game + L"\\gl.cfg").c_str());
    DeleteFileW((game + L"\\r3hd.log").c_str());
    RemoveDirectoryW(game.c_str());
    RemoveDirectoryW(root.c_str());

    EXPECT_EQ(none, Texts{hdCheckText(u"Karriere 1", false, std::nullopt)});
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0], hdCheckText(u"Karriere 1", true, evaluateHdLog(kShimMenuRunLog)));
    EXPECT_NE(good[0].find(u"Profil für randloses HD-Vollbild eingerichtet."), Text::npos);
    EXPECT_NE(good[0].find(u"DirectDraw-Fläche zuletzt 640 × 480"), Text::npos);
    EXPECT_NE(good[0].find(u"Die Fläche war kleiner als das HD-Bild (1024 × 768)."), Text::npos);
    EXPECT_EQ(app().view, kViewCatalogue);
}
