// The views and commands of the real launcher program under Wine and Xvfb, driven through
// window messages only (commands by control id, text typed into the edit fields, keys to
// the message loop) and read back through control texts: the first profile made from a
// generated installation, renamed, a duplicate name in other letter case refused, the
// Escape and Enter rules of the forms, seven profiles paged with the fifth selected, and a
// profile deleted and brought back through the restore menu.
//
// It uses the Wine prefix's real data folder: an installed launcher and "Aktiv.txt" found
// there are set aside for the run and put back at the end.
#include "tests/e2e/launcher_driver.h"

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

using namespace r3e2e;

std::wstring textOf(HWND w, int id) {
    HWND c = w ? GetDlgItem(w, id) : nullptr;
    if (!c) return L"<none>";
    wchar_t t[256] = {};
    SendMessageTimeoutW(c, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(t), SMTO_ABORTIFHUNG, 2000, nullptr);
    return t;
}

void key(HWND target, WPARAM vk) { PostMessageW(target, WM_KEYDOWN, vk, 0); }
bool has(HWND w, int id) { return w && GetDlgItem(w, id) != nullptr; }

// The text of the next message box, once it is answered and gone: the next command must
// not find the closing box again.
std::wstring answered(const Launch& l) {
    const std::wstring text = l.box();
    waitFor([&] { return windowOf(l.pi.dwProcessId, L"#32770") == nullptr; });
    return text;
}

void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = f.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(h, &f));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

void firstProfile(const std::wstring& data, const std::wstring& installed, const std::wstring& source) {
    ProfileScene scene(data);
    std::vector<std::wstring> before;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((data + L"\\Profile\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do before.push_back(f.cFileName);
        while (FindNextFileW(h, &f));
        FindClose(h);
    }
    auto existedBefore = [&](const std::wstring& leaf) {
        for (const std::wstring& b : before)
            if (_wcsicmp(b.c_str(), leaf.c_str()) == 0) return true;
        return false;
    };
    check(before.size() <= 2, "the data folder holds no profiles before the run");
    Launch l(installed, L"");
    HWND w = l.window();
    check(w && textOf(w, 11) == L"Erstes Profil anlegen", "without profiles the main button offers the first one");
    // Enter on the focused main button sends its command: the new-profile form.
    if (w) key(GetDlgItem(w, 11), VK_RETURN);
    check(waitFor([&] { return has(w, 18); }), "Enter opens the new-profile form");
    check(textOf(w, 18) == L"Meine Karriere", "the first profile's name is proposed");
    key(w, VK_ESCAPE);
    check(waitFor([&] { return !has(w, 18) && textOf(w, 11) == L"Erstes Profil anlegen"; }),
          "Escape in the form returns to the profile view");
    command(w, 11);
    check(waitFor([&] { return has(w, 18); }), "the form again");
    // An empty name refused, by Enter in the name field (command 11, not the field's id).
    setText(w, 18, L"");
    key(GetDlgItem(w, 18), VK_RETURN);
    check(answered(l) == L"Bitte einen Profilnamen eingeben.", "Enter in the name field runs the form's command");
    check(has(w, 18), "the form stays open");
    // A pasted path with its quotes.
    setText(w, 18, L"Meine Karriere");
    setText(w, 19, L"\"" + source + L"\"");
    command(w, 11);
    check(waitFor([&] { return textOf(w, 50) == L"Meine Karriere"; }, 120000), "the job makes the first profile");
    const std::wstring active = scene.readActive();
    check(active.rfind(L"RF-", 0) == 0 && !existedBefore(active), "and saves it as the active profile");
    // Only a folder this run made is removed at the end.
    const std::wstring folder = existedBefore(active) ? std::wstring() : data + L"\\Profile\\" + active;
    check(GetFileAttributesW((folder + L"\\Spiel\\rasenko3.exe").c_str()) != INVALID_FILE_ATTRIBUTES,
          "the profile holds the copied game");

    // Rename to the own name in other letter case: accepted.
    scene.add(L"RF-e2e-zweite", profileText(L"Zweite", false));
    command(w, 22);
    check(waitFor([&] { return has(w, 18); }) && textOf(w, 18) == L"Meine Karriere", "the rename form shows the name");
    setText(w, 18, L"MEINE KARRIERE");
    command(w, 11);
    check(waitFor([&] { return !has(w, 18) && textOf(w, 50) == L"MEINE KARRIERE"; }),
          "renaming to the own name in other letter case is accepted");
    // The other profile's name in other letter case: refused, the form stays.
    command(w, 22);
    waitFor([&] { return has(w, 18); });
    setText(w, 18, L"zWEITE");
    command(w, 11);
    check(answered(l) == L"Dieser Profilname ist bereits vergeben.", "a duplicate in other letter case is refused");
    check(has(w, 18), "and the rename form stays open");
    key(w, VK_ESCAPE);
    check(waitFor([&] { return !has(w, 18) && has(w, 50); }), "Escape leaves the rename form");
    check(textOf(w, 50) == L"MEINE KARRIERE", "without renaming");
    // Escape in the profile view closes the launcher.
    key(w, VK_ESCAPE);
    check(l.exitCode() == 0, "Escape in the profile view closes the launcher with 0");
    if (!folder.empty()) removeTree(folder);
}

void pagingDeleteRestore(const std::wstring& data, const std::wstring& installed) {
    ProfileScene scene(data);
    for (int i = 1; i <= 7; ++i)
        scene.add(L"RF-e2e-seite" + std::to_wstring(i), profileText(L"Seite " + std::to_wstring(i), false));
    scene.setActive(L"RF-e2e-seite5");
    Launch l(installed, L"");
    HWND w = l.window();
    check(w && textOf(w, 50) == L"Seite 5" && textOf(w, 52) == L"Seite 7" && !has(w, 53),
          "the fifth profile opens the second page with the last three");
    check(has(w, 24) && !has(w, 25), "with \"\u00AB\" and without \"\u00BB\"");
    command(w, 25);
    Sleep(500);
    check(textOf(w, 50) == L"Seite 5", "\"\u00BB\" does nothing there");
    command(w, 24);
    check(waitFor([&] { return textOf(w, 50) == L"Seite 1"; }), "\"\u00AB\" selects the first profile");
    check(textOf(w, 53) == L"Seite 4" && has(w, 25) && !has(w, 24), "the first page shows four and \"\u00BB\"");
    check(scene.readActive() == L"RF-e2e-seite1", "the selection is saved");
    command(w, 51);
    check(waitFor([&] { return scene.readActive() == L"RF-e2e-seite2"; }), "a profile button selects its profile");

    // Delete the selected profile, then bring it back through the restore menu.
    command(w, 88);
    HWND box = nullptr;
    waitFor([&] { return (box = windowOf(l.pi.dwProcessId, L"#32770")) != nullptr; });
    if (box) PostMessageW(box, WM_COMMAND, IDYES, 0);
    const std::wstring trashed = scene.trash() + L"\\RF-e2e-seite2";
    check(waitFor([&] { return GetFileAttributesW((trashed + L"\\profil.txt").c_str()) != INVALID_FILE_ATTRIBUTES; }),
          "\"Ja\" moves the profile to the trash");
    check(waitFor([&] { return textOf(w, 51) == L"Seite 3"; }), "the list no longer shows it");
    Sleep(1000);  // the window takes its activation back from the closed box before a menu can stay open
    command(w, 89);
    HWND menu = nullptr;
    check(waitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr; }), "the restore menu opens");
    if (menu) {
        Sleep(200);
        for (WPARAM k : {VK_DOWN, VK_DOWN, VK_RETURN}) {
            PostMessageW(menu, WM_KEYDOWN, k, 0);
            Sleep(100);
        }
    }
    check(waitFor([&] { return textOf(w, 51) == L"Seite 2"; }), "choosing it restores the profile");
    check(scene.readActive() == L"RF-e2e-seite2", "and selects it");
    if (w) l.closeAndExitCode(w);
}

std::wstring readUtf16(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    wchar_t buf[64] = {};
    DWORD n = 0;
    if (h != INVALID_HANDLE_VALUE) {
        ReadFile(h, buf, sizeof buf - 2, &n, nullptr);
        CloseHandle(h);
    }
    return std::wstring(buf, n / 2);
}

// Module management: each lock bit refuses the change it guards with its text, the module
// must be on before a package is even asked for, and "Freigeben" twice gives back the
// stored value.
void manageLocks(const std::wstring& data, const std::wstring& installed) {
    ProfileScene scene(data);
    const std::wstring folder = scene.add(L"RF-e2e-sperre", profileText(L"Sperrprobe", false));
    const std::wstring lockFile = folder + L"\\Fixiert.txt";
    writeUtf16(lockFile, L"5");  // HD and FXP fixed
    scene.setActive(L"RF-e2e-sperre");
    {
        Launch l(installed, L"");
        HWND w = l.window();
        if (w) command(w, 63);
        check(waitFor([&] { return textOf(w, 64) == L"Freigeben"; }), "\"Mods verwalten\" shows the locked HD row");
        command(w, 66);
        check(answered(l) == L"Bitte zuerst die Version freigeben.", "a locked HD refuses \"Datei \u2026\"");
        command(w, 75);
        check(answered(l) == L"Bitte FXP zuerst freigeben.", "a locked FXP refuses its options");
        command(w, 64);
        check(waitFor([&] { return textOf(w, 64) == L"Fixieren"; }) && readUtf16(lockFile) == L"4",
              "\"Freigeben\" clears the HD bit in \"Fixiert.txt\"");
        command(w, 66);
        check(answered(l) == L"Bitte die Mod zuerst aktivieren.", "an HD that is off is refused before any dialog");
        command(w, 64);
        check(waitFor([&] { return textOf(w, 64) == L"Freigeben"; }) && readUtf16(lockFile) == L"5",
              "pressing twice gives back the value before");
        key(w, VK_ESCAPE);
        check(waitFor([&] { return textOf(w, 50) == L"Sperrprobe"; }), "Escape returns to the profile view");
        if (w) l.closeAndExitCode(w);
    }
    DeleteFileW(lockFile.c_str());
}

}  // namespace

int main() {
    const std::wstring bin = envPath("R3_BIN_DIR");
    if (bin.empty()) return 2;
    const std::wstring built = bin + L"\\Rasenko3-HD-Fan-Edition.exe";
    const std::wstring source = bin + L"\\world\\installations\\gog";
    wchar_t local[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local))) return 2;
    const std::wstring data = std::wstring(local) + L"\\Rasenko3-HD-Fan";
    const std::wstring installed = data + L"\\Rasenko3-HD-Fan-Edition.exe";
    const std::wstring aside = installed + L".e2e-views";
    const bool createdData = CreateDirectoryW(data.c_str(), nullptr) != 0;
    const bool hadInstalled = MoveFileExW(installed.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    check(CopyFileW(built.c_str(), installed.c_str(), FALSE) != 0, "install the launcher into the data folder");

    firstProfile(data, installed, source);
    pagingDeleteRestore(data, installed);
    manageLocks(data, installed);

    DeleteFileW(installed.c_str());
    if (hadInstalled) MoveFileExW(aside.c_str(), installed.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (createdData) RemoveDirectoryW(data.c_str());
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
