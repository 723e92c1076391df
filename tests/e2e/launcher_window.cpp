// Starts the real launcher program under Wine and Xvfb and checks the start-up rules from
// the outside: the mode by location (file identity, not path text), single instance per
// mode, the command-line forms, "--ready", and the Escape/Enter rules of the message loop.
// Message boxes are read from this driver and dismissed.
//
// It uses the Wine prefix's real data folder: an installed launcher found there is moved
// aside for the run and put back at the end.
#include "tests/e2e/launcher_driver.h"
#include "tests/e2e/self_update_driver.h"

#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace r3e2e;

const std::wstring kSetupTitle = L"RASENKO 3 HD \u2013 Fan Edition  |  Installation";
const std::wstring kLauncherTitle = L"RASENKO 3 HD \u2013 Fan Edition  |  Vereinsheim";
const std::wstring kBusy = L"Dieses Programm ist bereits ge\u00F6ffnet.";
const std::wstring kInvalidNumber = L"Ung\u00FCltige Versionsangaben";

// Starts `exe` and reports which mode's window it shows, then closes it. `primary`
// receives the label of the view's main button (id 11).
std::wstring modeOf(const std::wstring& exe, std::wstring* primary = nullptr) {
    Launch l(exe, L"");
    HWND w = l.window();
    if (!w) return L"<no window>";
    std::wstring t = title(w);
    if (primary) {
        wchar_t label[128] = {};
        GetWindowTextW(GetDlgItem(w, 11), label, 128);
        *primary = label;
    }
    l.closeAndExitCode(w);
    return t;
}

// The module path must leave room for its terminating zero in MAX_PATH: a path of 259
// characters starts. (One of 260 cannot even be started here: process creation refuses it
// with error 123, so the refusal is covered by the core rule's table test.)
void modulePathLength(const std::wstring& built) {
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring root = std::wstring(tmp) + L"r3-e2e-lang-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring name = L"\\R.exe";
    const std::size_t length = 259;
    CreateDirectoryW(root.c_str(), nullptr);
    const std::wstring sub = root + L"\\" + std::wstring(length - root.size() - 1 - name.size(), L'x');
    CreateDirectoryW(sub.c_str(), nullptr);
    const std::wstring exe = sub + name;
    check(exe.size() == length && CopyFileW(built.c_str(), exe.c_str(), FALSE) != 0,
          "copy the launcher to a path of 259 characters");
    {
        Launch l(exe, L"");
        HWND w = l.window();
        check(w && title(w) == kSetupTitle, "a module path of 259 characters starts");
        if (w) l.closeAndExitCode(w);
    }
    DeleteFileW(exe.c_str());
    RemoveDirectoryW(sub.c_str());
    RemoveDirectoryW(root.c_str());
}

void modesByLocation(const std::wstring& built, const std::wstring& data) {
    const std::wstring installed = data + L"\\Rasenko3-HD-Fan-Edition.exe";
    std::wstring primary;
    check(modeOf(built, &primary) == kSetupTitle, "a copy outside the data folder runs the setup");
    check(primary == L"Jetzt installieren", "the setup offers the installation");
    check(CopyFileW(built.c_str(), installed.c_str(), FALSE) != 0, "install a copy into the data folder");
    check(modeOf(built, &primary) == kSetupTitle && primary == L"\u00D6ffnen / aktualisieren",
          "with a launcher installed the setup offers to open or update it");
    check(modeOf(installed, &primary) == kLauncherTitle, "the installed copy runs in launcher mode");
    check(primary == L"Erstes Profil anlegen", "without profiles its main button creates the first one");

    const std::wstring link = data + L"\\Zweitstart.exe";
    DeleteFileW(link.c_str());
    if (CreateHardLinkW(link.c_str(), installed.c_str(), nullptr)) {
        check(modeOf(link) == kLauncherTitle, "a second hard link to the installed launcher is launcher mode");
        DeleteFileW(link.c_str());
    } else {
        check(false, "create a hard link in the data folder");
    }
    std::wstring upper = installed;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    check(modeOf(upper) == kLauncherTitle, "a path differing only in letter case is launcher mode");

    const std::wstring elsewhere = data + L"\\Kopie.exe";
    CopyFileW(installed.c_str(), elsewhere.c_str(), FALSE);
    check(modeOf(elsewhere) == kSetupTitle, "a copy beside the installed launcher is setup mode");
    DeleteFileW(elsewhere.c_str());
}

void singleInstance(const std::wstring& built, const std::wstring& installed) {
    Launch first(built, L"");
    HWND w = first.window();
    check(w != nullptr, "first setup start shows its window");
    {
        Launch launcher(installed, L"");
        HWND lw = launcher.window();
        check(lw && title(lw) == kLauncherTitle, "an installed launcher runs beside a setup");
        Launch again(installed, L"");
        check(again.box() == kBusy, "a second launcher start shows the instance message");
        check(again.exitCode() == 1, "and exits with 1");
        if (lw) launcher.closeAndExitCode(lw);
    }
    Launch second(built, L"");
    check(second.box() == kBusy, "a second setup start shows the instance message");
    check(second.exitCode() == 1, "and exits with 1");
    check(!first.exited() && IsWindow(w), "the first setup keeps running");

    // Enter on the primary button sends its own command: "Öffnen / aktualisieren" finds
    // the same program installed, opens it and closes the setup.
    PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
    check(first.exitCode(30000) == 0, "Enter on the primary button opens the installed launcher and ends the setup");
    AnyLauncher opened = launcherWindow(first.pi.dwProcessId, 20000);
    check(opened.hwnd && title(opened.hwnd) == kLauncherTitle && closeLauncher(opened),
          "the installed launcher was opened");
    // Tab moves the focus along the view's controls to "Schließen" and Enter there closes
    // the program.
    Launch tabbed(built, L"");
    HWND wt = tabbed.window();
    if (wt) {
        for (int tabs = 0; tabs < 20; ++tabs) {
            GUITHREADINFO gui{};
            gui.cbSize = sizeof gui;
            if (GetGUIThreadInfo(tabbed.pi.dwThreadId, &gui) && gui.hwndFocus && GetDlgCtrlID(gui.hwndFocus) == 10) break;
            PostMessageW(wt, WM_KEYDOWN, VK_TAB, 0);
            Sleep(100);
        }
        PostMessageW(wt, WM_KEYDOWN, VK_RETURN, 0);
    }
    check(wt && tabbed.exitCode() == 0, "Tab then Enter on \"Schließen\" closes the setup with 0");

    Launch third(built, L"");
    HWND w3 = third.window();
    check(w3 != nullptr, "setup starts again after the first one ended");
    if (w3) PostMessageW(w3, WM_KEYDOWN, VK_ESCAPE, 0);
    check(third.exitCode() == 0, "Escape sends command 10 and closes the setup with 0");
}

void commandLines(const std::wstring& built, const std::wstring& installed) {
    {
        // The update helper, without a window; run from outside "Updates" it refuses.
        Launch apply(built, L"--apply 123");
        check(apply.box() == kInvalidNumber, "\"--apply 123\" runs the update helper, which refuses this place");
        check(apply.exitCode() == 1 && windowOf(apply.pi.dwProcessId, L"RFFanEdition") == nullptr,
              "  without a window, exiting with 1");
    }
    {
        Launch bad(built, L"--apply 007");
        check(bad.box() == kInvalidNumber, "\"--apply 007\" is refused");
        check(bad.exitCode() == 1, "and exits with 1");
    }
    for (const wchar_t* tail : {L" --apply 123", L"--apply123"}) {
        Launch l(built, tail);
        HWND w = l.window();
        check(w && title(w) == kSetupTitle, "a tail not starting with \"--apply \" is a plain start");
        if (w) l.closeAndExitCode(w);
    }
    {
        Launch l(built, L"--ready 007");
        HWND w = l.window();
        Sleep(300);
        check(w && windowOf(l.pi.dwProcessId, L"#32770") == nullptr, "\"--ready\" is ignored in setup mode");
        if (w) l.closeAndExitCode(w);
    }
    {
        Launch l(installed, L"--ready 007");
        bool ownerVisible = false;
        check(l.box(15000, &ownerVisible) == kInvalidNumber, "\"--ready 007\" fails with the number message");
        check(ownerVisible, "after the window was shown");
        check(l.exitCode() == 1, "and exits with 1");
    }
    {
        Launch l(installed, L"--ready 4000000000");
        check(l.box() == L"Update-Datei oder Prozess nicht verf\u00FCgbar.", "\"--ready\" without the helper's event fails");
        check(l.exitCode() == 1, "and exits with 1");
    }
    {
        const DWORD me = GetCurrentProcessId();
        std::wstring name = L"Local\\R3FanReady-" + std::to_wstring(me);
        HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        Launch l(installed, L"--ready " + std::to_wstring(me));
        check(ev && WaitForSingleObject(ev, 15000) == WAIT_OBJECT_0, "\"--ready\" + pid sets the helper's event");
        HWND w = l.window();
        check(w && title(w) == kLauncherTitle, "and the launcher keeps running");
        if (w) check(l.closeAndExitCode(w) == 0, "closing it ends with 0");
        if (ev) CloseHandle(ev);
    }
}

// The profile list at the start of the installed launcher: unreadable profiles are
// reported and left alone, the profile named in "Aktiv.txt" is selected, and an unreadable
// "Aktiv.txt" stops the start.
void profilesAtStart(const std::wstring& data, const std::wstring& installed) {
    ProfileScene scene(data);
    // Sorted first, with HD off: its start button would be the wide one.
    scene.add(L"RF-e2e-alpha", profileText(L"Alpha", false));
    scene.add(L"RF-e2e-gut", profileText(L"Testverein", true));
    const std::wstring bad = scene.add(L"RF-e2e-kaputt", L"RF2\nkaputt\n");
    const std::wstring active = scene.active();
    scene.setActive(L"RF-e2e-gut");
    {
        Launch l(installed, L"");
        check(l.box() == L"1 Profil(e) konnten nicht gelesen werden. Die Ordner bleiben unver\u00E4ndert.",
              "an unreadable profile is reported at start");
        HWND w = l.window();
        wchar_t label[64] = {};
        RECT r{};
        if (w) {
            GetWindowTextW(GetDlgItem(w, 11), label, 64);
            GetWindowRect(GetDlgItem(w, 11), &r);
        }
        check(w && std::wstring(label) == L"Spiel starten" && r.right - r.left == 315,
              "the HD profile named in \"Aktiv.txt\" is selected, not the first one");
        if (w) l.closeAndExitCode(w);
        check(GetFileAttributesW((bad + L"\\profil.txt").c_str()) != INVALID_FILE_ATTRIBUTES,
              "the unreadable profile is left in place");
    }
    writeUtf16(active, L"RF");  // fine as text, but give it an odd size:
    {
        HANDLE h = CreateFileW(active.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, "RF-", 3, &n, nullptr);
        CloseHandle(h);
    }
    {
        Launch l(installed, L"");
        std::wstring first = l.box();
        if (first.find(L"Profil(e)") != std::wstring::npos) first = l.box();
        check(first == L"Besch\u00E4digte Profildatei.", "an unreadable \"Aktiv.txt\" stops the start");
        check(l.exitCode() == 1, "with exit code 1");
    }
}

// The delete command and the restore menu of the profile view, driven like a user: the
// question is answered "Ja", the profile goes to "Papierkorb" and "Aktiv.txt" reads "-"
// when it was the only one; the restore menu lists it and choosing it brings it back.
// An unreadable profile beside it is reported again by each reload of the list.
void deleteAndRestore(const std::wstring& data, const std::wstring& installed) {
    const std::wstring skipped = L"1 Profil(e) konnten nicht gelesen werden. Die Ordner bleiben unver\u00E4ndert.";
    ProfileScene scene(data);
    const std::wstring live = scene.add(L"RF-e2e-loeschen", profileText(L"L\u00F6schprobe", false));
    const std::wstring trashed = scene.trash() + L"\\RF-e2e-loeschen";
    scene.add(L"RF-e2e-kaputt", L"RF2\nkaputt\n");
    scene.setActive(L"RF-e2e-loeschen");
    auto readActive = [&] { return scene.readActive(); };
    {
        Launch l(installed, L"");
        check(l.box() == skipped, "the unreadable profile is reported at start");
        HWND w = l.window();
        check(w && GetDlgItem(w, 88) && GetDlgItem(w, 89), "the profile view has \"L\u00F6schen\" and \"Papierkorb\"");
        if (w) PostMessageW(w, WM_COMMAND, 88, 0);
        HWND box = nullptr;
        for (int t = 0; w && t < 10000 && !box; t += 20) {
            box = windowOf(l.pi.dwProcessId, L"#32770");
            if (!box) Sleep(20);
        }
        std::wstring question;
        if (box) EnumChildWindows(box, findStatic, reinterpret_cast<LPARAM>(&question));
        check(question.find(L"Profil \u201EL\u00F6schprobe\u201C mit allen Spielst\u00E4nden") == 0,
              "the delete question names the profile");
        if (box) PostMessageW(box, WM_COMMAND, IDYES, 0);
        bool moved = false;
        for (int t = 0; t < 10000 && !moved; t += 50) {
            moved = GetFileAttributesW((trashed + L"\\profil.txt").c_str()) != INVALID_FILE_ATTRIBUTES &&
                    GetFileAttributesW(live.c_str()) == INVALID_FILE_ATTRIBUTES;
            if (!moved) Sleep(50);
        }
        check(moved, "\"Ja\" moves the profile folder into \"Papierkorb\"");
        check(readActive() == L"-", "deleting the only profile writes \"-\" to \"Aktiv.txt\"");
        check(l.box() == skipped, "the reload after deleting reports the unreadable profile");
        for (int t = 0; w && t < 10000 && GetDlgItem(w, 88); t += 20) Sleep(20);
        Sleep(1000);  // the window takes its activation back from the closed box before a menu can stay open
        HWND trashButton = w ? GetDlgItem(w, 89) : nullptr;
        check(trashButton && !GetDlgItem(w, 88), "the view without profiles keeps \"Papierkorb\"");
        // The restore menu: the first selectable entry is the trashed profile.
        if (trashButton) PostMessageW(w, WM_COMMAND, 89, 0);
        HWND menu = nullptr;
        for (int t = 0; trashButton && t < 10000 && !menu; t += 20) {
            menu = FindWindowW(L"#32768", nullptr);
            if (!menu) Sleep(20);
        }
        check(menu != nullptr, "\"Papierkorb\" opens the restore menu");
        if (menu) {
            // Down past the header (greyed, but the keyboard still stops on it), then Enter.
            Sleep(200);
            for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
                PostMessageW(menu, WM_KEYDOWN, key, 0);
                Sleep(100);
            }
        }
        bool back = false;
        for (int t = 0; menu && t < 10000 && !back; t += 50) {
            back = GetFileAttributesW((live + L"\\profil.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
            if (!back) Sleep(50);
        }
        check(back && GetFileAttributesW(trashed.c_str()) == INVALID_FILE_ATTRIBUTES,
              "choosing the entry restores the profile");
        check(back && readActive() == L"RF-e2e-loeschen", "the restored profile is selected");
        check(back && l.box() == skipped, "the reload after restoring reports the unreadable profile");
        if (w) l.closeAndExitCode(w);
    }
}

// A delete whose last step fails after the folder went to the trash ("Aktiv.txt" cannot be
// replaced: a folder of that name appeared after the start): the failure is shown, and the
// window shows the list as it is on disk (no profile left, so no "Löschen"), not the one
// from before.
void deleteWhoseLastStepFails(const std::wstring& data, const std::wstring& installed) {
    ProfileScene scene(data);
    scene.add(L"RF-e2e-halb", profileText(L"Halbprobe", false));
    const std::wstring trashed = scene.trash() + L"\\RF-e2e-halb", active = scene.active();
    scene.setActive(L"RF-e2e-halb");
    {
        Launch l(installed, L"");
        HWND w = l.window();
        DeleteFileW(active.c_str());
        CreateDirectoryW(active.c_str(), nullptr);
        if (w) PostMessageW(w, WM_COMMAND, 88, 0);
        HWND box = nullptr;
        for (int t = 0; w && t < 10000 && !box; t += 20) {
            box = windowOf(l.pi.dwProcessId, L"#32770");
            if (!box) Sleep(20);
        }
        if (box) PostMessageW(box, WM_COMMAND, IDYES, 0);
        for (int t = 0; box && IsWindow(box) && t < 10000; t += 20) Sleep(20);
        const std::wstring failure = w ? l.box() : L"";
        check(!failure.empty(), "the failed last step is shown");
        check(GetFileAttributesW((trashed + L"\\profil.txt").c_str()) != INVALID_FILE_ATTRIBUTES,
              "the profile is in the trash");
        check(w && !GetDlgItem(w, 88) && GetDlgItem(w, 89),
              "the window shows the list as it is on disk: no profile, so no \"L\u00F6schen\"");
        if (w) l.closeAndExitCode(w);
    }
}

// The first message box of this process once it appears (nullptr when none came).
HWND waitForBox(const Launch& l, int ms = 10000) {
    HWND box = nullptr;
    for (int t = 0; t < ms && !box; t += 20) {
        box = windowOf(l.pi.dwProcessId, L"#32770");
        if (!box) Sleep(20);
    }
    return box;
}

std::wstring boxText(HWND box) {
    std::wstring text;
    if (box) EnumChildWindows(box, findStatic, reinterpret_cast<LPARAM>(&text));
    std::wstring plain;
    for (wchar_t c : text)
        if (c != L'\r') plain += c;
    return plain;
}

// Folders "RF-e2e-sp" and "RF-e2e-sp " (a trailing blank, made on the Unix side: Win32
// drops it from the last component): the one with the blank is counted unreadable, and
// deleting "Echt" through the window moves that folder and only that one. The question is
// the delete command's own: its text, Yes and No with No as default, the launcher's caption.
void deleteBesideATrailingBlankTwin(const std::wstring& data, const std::wstring& installed) {
    const std::wstring skipped = L"1 Profil(e) konnten nicht gelesen werden. Die Ordner bleiben unver\u00E4ndert.";
    ProfileScene scene(data);
    scene.add(L"RF-e2e-sp", profileText(L"Echt", false));
    const std::wstring profiles = data + L"\\Profile", trashed = scene.trash() + L"\\RF-e2e-sp";
    const std::string up = unixFolder(profiles);
    writeUtf16(profiles + L"\\e2e-zwilling.txt", profileText(L"Leerzeichen", false));
    check(unixShell("mkdir '" + up + "/RF-e2e-sp ' && mv '" + up + "/e2e-zwilling.txt' '" + up + "/RF-e2e-sp /profil.txt'"),
          "the twin \"RF-e2e-sp \" is made on the Unix side");
    scene.setActive(L"RF-e2e-sp");
    {
        Launch l(installed, L"");
        check(l.box() == skipped, "the folder ending in a blank is counted unreadable at start");
        HWND w = l.window();
        if (w) PostMessageW(w, WM_COMMAND, 88, 0);
        HWND box = w ? waitForBox(l) : nullptr;
        check(boxText(box) == L"Profil \u201EEcht\u201C mit allen Spielst\u00E4nden und eigenen Dateien in den Papierkorb des "
                             L"Launchers verschieben?\n\nDu kannst es dort wiederherstellen. Die Originalinstallation "
                             L"bleibt unver\u00E4ndert.",
              "the delete question names the profile of the folder without the blank");
        auto shown = [&](int id) { return box && GetDlgItem(box, id) && IsWindowVisible(GetDlgItem(box, id)); };
        check(shown(IDYES) && shown(IDNO) && !shown(IDOK) && !shown(IDCANCEL), "the question has Yes and No only");
        const HWND no = box ? GetDlgItem(box, IDNO) : nullptr;
        check(no && (GetWindowLongW(no, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON, "No is the default button");
        check(box && title(box) == L"RASENKO 3 HD \u2013 Fan Edition", "the question has the launcher's caption");
        if (box) PostMessageW(box, WM_COMMAND, IDYES, 0);
        bool moved = false;
        for (int t = 0; box && t < 10000 && !moved; t += 50) {
            moved = exists(trashed + L"\\profil.txt") && !exists(profiles + L"\\RF-e2e-sp");
            if (!moved) Sleep(50);
        }
        check(moved, "\"Ja\" moves \"RF-e2e-sp\" into \"Papierkorb\"");
        const std::wstring echt = profileText(L"Echt", false);
        check(readBytes(trashed + L"\\profil.txt") == std::string(reinterpret_cast<const char*>(echt.data()), echt.size() * 2),
              "what went to the trash is \"Echt\"");
        check(unixShell("test -f '" + up + "/RF-e2e-sp /profil.txt' && test ! -e '" + unixFolder(scene.trash()) + "/RF-e2e-sp '"),
              "the twin with the blank stays where it was, untouched");
        check(l.box() == skipped, "the reload after deleting still counts the twin unreadable");
        if (w) l.closeAndExitCode(w);
    }
    unixShell("rm -rf '" + up + "/RF-e2e-sp '");
}

// Saves that are Unix links to a file outside (common on Linux): deleting such a profile
// and restoring one from the trash are refused, and the file they point to stays as it is.
void linkedSavesAreNeverFollowed(const std::wstring& data, const std::wstring& installed) {
    const std::wstring refused = L"Verkn\u00FCpfung oder unlesbare Profildatei.";
    ProfileScene scene(data);
    const std::wstring live = scene.add(L"RF-e2e-link", profileText(L"Verlinkt", false));
    const std::wstring trashed = scene.trash() + L"\\RF-e2e-korb";
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring canary = std::wstring(tmp) + L"r3-e2e-kanarie-" + std::to_wstring(GetCurrentProcessId()) + L".sav";
    const std::string canaryBytes = "the user's real save, outside the data folder";
    {
        HANDLE h = CreateFileW(canary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, canaryBytes.data(), static_cast<DWORD>(canaryBytes.size()), &n, nullptr);
        CloseHandle(h);
    }
    CreateDirectoryW(scene.trash().c_str(), nullptr);
    CreateDirectoryW(trashed.c_str(), nullptr);
    writeUtf16(trashed + L"\\profil.txt", profileText(L"Im Korb", false));
    for (const std::wstring& folder : {live, trashed}) {
        CreateDirectoryW((folder + L"\\Spiel").c_str(), nullptr);
        CreateDirectoryW((folder + L"\\Spiel\\saves").c_str(), nullptr);
        check(unixShell("ln -s '" + unixFolder(tmp) + "/" + utf8Of(canary.substr(wcslen(tmp))) + "' '" +
                        unixFolder(folder + L"\\Spiel\\saves") + "/echt.sav'"),
              "a save that is a Unix link to a file outside");
    }
    scene.setActive(L"RF-e2e-link");
    {
        Launch l(installed, L"");
        HWND w = l.window();
        if (w) PostMessageW(w, WM_COMMAND, 88, 0);
        HWND box = w ? waitForBox(l) : nullptr;
        if (box) PostMessageW(box, WM_COMMAND, IDYES, 0);
        for (int t = 0; box && IsWindow(box) && t < 10000; t += 20) Sleep(20);
        check(box && l.box() == refused, "deleting a profile with a linked save is refused");
        check(exists(live + L"\\profil.txt") && !exists(scene.trash() + L"\\RF-e2e-link"), "the profile stays in place");
        check(readBytes(canary) == canaryBytes, "the file the save points to is unchanged");

        Sleep(1000);  // the window takes its activation back from the closed box before a menu can stay open
        if (w) PostMessageW(w, WM_COMMAND, 89, 0);
        HWND menu = nullptr;
        for (int t = 0; w && t < 10000 && !menu; t += 20) {
            menu = FindWindowW(L"#32768", nullptr);
            if (!menu) Sleep(20);
        }
        if (menu) {
            Sleep(200);
            for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
                PostMessageW(menu, WM_KEYDOWN, key, 0);
                Sleep(100);
            }
        }
        check(menu && l.box() == refused, "restoring a trashed profile with a linked save is refused");
        check(exists(trashed + L"\\profil.txt") && !exists(data + L"\\Profile\\RF-e2e-korb"),
              "the trashed profile stays in the trash");
        check(readBytes(canary) == canaryBytes, "the file the saves point to is still unchanged");
        if (w) l.closeAndExitCode(w);
    }
    for (const std::wstring& folder : {live, trashed}) unixShell("rm -rf '" + unixFolder(folder) + "/Spiel'");
    DeleteFileW((trashed + L"\\profil.txt").c_str());
    RemoveDirectoryW(trashed.c_str());
    DeleteFileW(canary.c_str());
}

}  // namespace

int main() {
    const std::wstring bin = envPath("R3_BIN_DIR");
    if (bin.empty()) return 2;
    const std::wstring built = bin + L"\\Rasenko3-HD-Fan-Edition.exe";

    wchar_t local[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local))) return 2;
    const std::wstring data = std::wstring(local) + L"\\Rasenko3-HD-Fan";
    const std::wstring installed = data + L"\\Rasenko3-HD-Fan-Edition.exe";
    const std::wstring aside = installed + L".e2e-vorher";
    const bool createdData = CreateDirectoryW(data.c_str(), nullptr) != 0;
    const bool hadInstalled = MoveFileExW(installed.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;

    modulePathLength(built);
    modesByLocation(built, data);
    singleInstance(built, installed);
    commandLines(built, installed);
    profilesAtStart(data, installed);
    deleteAndRestore(data, installed);
    deleteWhoseLastStepFails(data, installed);
    deleteBesideATrailingBlankTwin(data, installed);
    linkedSavesAreNeverFollowed(data, installed);

    DeleteFileW(installed.c_str());
    if (hadInstalled) MoveFileExW(aside.c_str(), installed.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (createdData) RemoveDirectoryW(data.c_str());  // only when nothing else was put there

    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
