// The first run on a new machine, in a fresh Wine prefix of its own (first_run.sh makes it,
// makes the user's world and the release-shaped launcher with tools/user-world.sh and
// registers that world's GOG installation there with tools/register-world.sh, as the start
// command does): the registered original is found by its own program, which plays its menu
// session until its window is closed; the release's setup program installs the launcher
// and hands over to it; the first profile is made from the registered installation with HD,
// whose base comes from the local pack behind the launcher's own program image; "Spiel
// starten" runs the stand-in game from the profile through our shim, and the screen shows
// the HD background until the game's window is closed.
// Driven through window messages only, read back through control texts, files and the
// screen.
#include "tests/e2e/hd_scene.h"
#include "tests/e2e/self_update_driver.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace r3e2e;

namespace {

const std::wstring kOriginal = L"C:\\GOG Games\\RASENKO 3";

// The message box of process `pid`, if one shows: its text, after pressing OK in it.
std::wstring boxOf(DWORD pid) {
    HWND b = windowOf(pid, L"#32770");
    if (!b) return L"";
    std::wstring text;
    EnumChildWindows(b, findStatic, reinterpret_cast<LPARAM>(&text));
    PostMessageW(b, WM_COMMAND, IDOK, 0);
    return text.empty() ? L"<box>" : text;
}

// Waits for `condition` while the launcher `pid` works; a message box it shows instead
// ends the wait and is printed.
template <class Condition>
bool waitWithoutBox(DWORD pid, Condition condition, int ms) {
    std::wstring box;
    const bool ok = waitFor([&] { return condition() || !(box = boxOf(pid)).empty(); }, ms) && box.empty();
    if (!box.empty()) std::printf("  the launcher said: %s\n", utf8Of(box).c_str());
    return ok;
}

// A file another program still writes (the game's report while the game runs).
std::string readShared(const std::wstring& path) {
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
    CloseHandle(h);
    return out;
}

std::map<std::string, std::string> reportOf(const std::wstring& path) {
    std::map<std::string, std::string> out;
    const std::string text = readShared(path);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return out;
}

// A launcher text file: UTF-16LE without byte-order mark.
std::wstring utf16Text(const std::wstring& path) {
    const std::string b = readBytes(path);
    std::wstring out;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        out += static_cast<wchar_t>(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8);
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

std::wstring registeredFolder() {
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value;
    const LSTATUS r = RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\RASENKO 3", L"InstalledTo", RRF_RT_REG_SZ, nullptr,
                                   value, &size);
    return r == ERROR_SUCCESS ? value : L"";
}

// The game's window while the game plays its session (class of the stand-in game).
HWND gameWindow(int ms) {
    HWND w = nullptr;
    waitFor([&] { return (w = FindWindowW(L"Rasenko3StandIn", nullptr)) != nullptr; }, ms);
    return w;
}

// The registered installation works for its own program: started as it is, from any
// working folder, the stand-in game looks in the registered folder, reads the game's
// configuration there, loads its renderer and plays its menu session, which stays on the
// screen until the player closes the window.
void originalFindsItsFolder(const std::wstring& scratch) {
    check(registeredFolder() == kOriginal, "the installer's registry value names the game folder");
    CreateDirectoryW(scratch.c_str(), nullptr);
    std::wstring cmd = L"\"" + kOriginal + L"\\rasenko3.exe\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    DWORD code = 0xDEAD;
    const std::wstring reportPath = scratch + L"\\r3game-report.txt";
    bool waited = false, stillOpen = false;
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, scratch.c_str(), &si, &pi)) {
        waited = waitFor([&] { return reportOf(reportPath).count("wait") || reportOf(reportPath).count("exit"); }, 30000) &&
                 reportOf(reportPath).count("wait");
        // It keeps running while its window is open.
        stillOpen = WaitForSingleObject(pi.hProcess, 1000) == WAIT_TIMEOUT;
        if (HWND w = windowOf(pi.dwProcessId, L"Rasenko3StandIn")) PostMessageW(w, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    auto report = reportOf(reportPath);
    std::printf("  original: folder=%s gl.cfg=%s presented=%s exit=%lu\n", report["folder"].c_str(),
                report["gl.cfg"].c_str(), report["presented"].c_str(), code);
    check(report["folder"] == utf8Of(kOriginal) && report["gl.cfg"] == "read" && report.count("loaded"),
          "the original program takes its folder from the registry, reads its gl.cfg and loads its renderer there");
    check(waited && stillOpen && report["presented"] == "6/6", "  it plays its menu session and stays open");
    check(report["closed"] == "1" && code == 0, "  until its window is closed");
    removeAll(scratch);
}

// The rows of a build-data table of the release (UTF-8, TAB-separated, "#" comments).
std::vector<std::vector<std::string>> tableRows(const std::wstring& file) {
    std::vector<std::vector<std::string>> rows;
    const std::string text = readBytes(file);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t f = 0;
        for (std::size_t tab; (tab = line.find('\t', f)) != std::string::npos; f = tab + 1)
            fields.push_back(line.substr(f, tab - f));
        fields.push_back(line.substr(f));
        rows.push_back(fields);
    }
    return rows;
}

// The release's tables are in the program the setup installed: the texts, endpoints, key
// and the launcher's own version are what a release carries, not a build's empty
// fallbacks (a label-less Balancing view, "Forum: ", "LAUNCHER 0.0" in the footer).
void releaseTablesCarried(const std::wstring& release, const std::wstring& program) {
    const std::string image = readBytes(program);
    std::string missing;
    for (const char* table : {"balancing_options", "forum", "launcher", "endpoints", "keys", "sgl_patch", "renderer_layout"}) {
        const std::string bytes = readBytes(release + L"\\data\\" + std::wstring(table, table + std::strlen(table)) + L".tsv");
        if (bytes.empty() || image.find(bytes) == std::string::npos) missing += std::string(" ") + table;
    }
    std::printf("  tables missing from the installed launcher:%s\n", missing.empty() ? " none" : missing.c_str());
    check(missing.empty(), "the installed launcher carries the release's tables");
    std::string version;
    for (const auto& row : tableRows(release + L"\\data\\launcher.tsv"))
        if (row.size() >= 2 && row[0] == "version") version = row[1];
    std::printf("  launcher version (the footer's \"LAUNCHER ...\"): %s\n", version.c_str());
    check(!version.empty() && version != "0.0", "  with the launcher's own version");
}

// View 3 ("Optionen" of the new-profile form's Balancing row) labels its 22 boxes with the
// names of the release's Balancing table.
void balancingLabelled(HWND w, const std::wstring& release) {
    const auto rows = tableRows(release + L"\\data\\balancing_options.tsv");
    PostMessageW(w, WM_COMMAND, 15, 0);
    const bool shown = waitFor([&] { return controlText(w, 11) == L"Fertig"; }, 30000);
    int labelled = 0;
    std::string first;
    for (int i = 0; i < 22; ++i) {
        const std::string label = utf8Of(controlText(w, 100 + i));
        if (i == 0) first = label;
        if (static_cast<std::size_t>(i) < rows.size() && rows[i].size() >= 3 && !label.empty() && label == rows[i][2])
            ++labelled;
    }
    std::printf("  Balancing view: %d of 22 boxes labelled as the table names them (first: \"%s\")\n", labelled,
                first.c_str());
    check(shown && labelled == 22, "the Balancing view labels every box from the release's table");
    PostMessageW(w, WM_COMMAND, 11, 0);
    check(waitFor([&] { return controlText(w, 18) == L"Meine Karriere"; }, 30000), "  \"Fertig\" returns to the form");
}

// The second start: the start command builds the release launcher again (the same sources
// give the same bytes) and runs its setup, which finds the launcher installed: "Öffnen /
// aktualisieren" opens the installed launcher with the first run's profile.
int secondRun(const std::wstring& release, const std::wstring& data) {
    Launch setup(release + L"\\Rasenko3-HD-Fan-Edition.exe", L"");
    HWND sw = setup.window(60000);
    check(sw && controlText(sw, 11) == L"\u00d6ffnen / aktualisieren", "again: the setup offers to open the installed launcher");
    if (!sw) return 1;
    PostMessageW(sw, WM_COMMAND, 11, 0);
    std::wstring box;
    const bool ended = waitFor([&] { return setup.exited() || !(box = boxOf(setup.pi.dwProcessId)).empty(); }, 240000);
    if (!box.empty()) std::printf("  the setup said: %s\n", utf8Of(box).c_str());
    check(ended && box.empty() && setup.exitCode(1000) == 0, "  it checks the installed launcher and hands over to it");
    AnyLauncher l = launcherWindow(setup.pi.dwProcessId, 60000);
    check(l.hwnd && title(l.hwnd) == L"RASENKO 3 HD \u2013 Fan Edition  |  Vereinsheim", "the installed launcher opens");
    if (!l.hwnd) return 1;
    check(waitWithoutBox(l.pid, [&] { return controlText(l.hwnd, 50) == L"Meine Karriere"; }, 30000),
          "  with the first run's profile");
    check(exists(data + L"\\Rasenko3-HD-Fan-Edition.exe") && entriesOf(data).size() > 0, "  its data folder kept");
    check(closeLauncher(l), "the launcher closes");
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::wstring bin = envPath("R3_BIN_DIR"), release = envPath("R3_RELEASE_DIR");
    if (bin.empty() || release.empty()) return 2;
    const std::wstring data = localAppData() + L"\\Rasenko3-HD-Fan";
    if (argc > 1 && std::string(argv[1]) == "again") return secondRun(release, data);
    wchar_t desktop[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    const std::wstring link = std::wstring(desktop) + L"\\RASENKO 3 HD - Fan Edition.lnk";
    check(!exists(data) && !exists(link), "a new machine: no data folder, no desktop link");
    std::wstring temp(MAX_PATH, L'\0');
    temp.resize(GetTempPathW(MAX_PATH, temp.data()));
    originalFindsItsFolder(temp + L"r3-first-run-original");

    // The release's setup program, as the start command runs it.
    Launch setup(release + L"\\Rasenko3-HD-Fan-Edition.exe", L"");
    HWND sw = setup.window(60000);
    check(sw && title(sw) == L"RASENKO 3 HD \u2013 Fan Edition  |  Installation", "the setup shows its installation view");
    check(controlText(sw, 11) == L"Jetzt installieren", "  offering the installation");
    if (!sw) return 1;
    PostMessageW(sw, WM_COMMAND, 11, 0);
    // Copying and checking the 40 MB program takes a few seconds; on a loaded machine far
    // more. A message box instead of the hand-over ends the wait and is printed.
    std::wstring said;
    const bool installed =
        waitFor([&] { return setup.exited() || !(said = boxOf(setup.pi.dwProcessId)).empty(); }, 300000);
    if (!said.empty()) std::printf("  the setup said: %s\n", utf8Of(said).c_str());
    if (!installed)
        std::printf("  the setup still runs after 300 s: data folder %s, its staging folder %s, view \"%s\"\n",
                    exists(data) ? "made" : "absent", exists(data + L".neu-" + std::to_wstring(setup.pi.dwProcessId)) ? "there" : "absent",
                    utf8Of(title(sw)).c_str());
    check(installed && said.empty() && setup.exitCode(1000) == 0, "the setup installs, starts the installed launcher and closes");
    check(exists(data + L"\\Rasenko3-HD-Fan-Edition.exe") && exists(link), "  the launcher is installed with its desktop link");
    AnyLauncher l = launcherWindow(setup.pi.dwProcessId, 60000);
    check(l.hwnd && title(l.hwnd) == L"RASENKO 3 HD \u2013 Fan Edition  |  Vereinsheim",
          "the installed launcher shows the profile view");
    if (!l.hwnd) return 1;
    check(waitFor([&] { return controlText(l.hwnd, 11) == L"Erstes Profil anlegen"; }, 30000),
          "  offering the first profile");
    releaseTablesCarried(release, data + L"\\Rasenko3-HD-Fan-Edition.exe");

    // The first profile from the registered installation, with HD switched on and the
    // form's other defaults. This machine has no server for the HD download: the base comes
    // from the launcher's own program file.
    PostMessageW(l.hwnd, WM_COMMAND, 11, 0);
    check(waitFor([&] { return controlText(l.hwnd, 18) == L"Meine Karriere"; }, 30000), "the new-profile form proposes a name");
    balancingLabelled(l.hwnd, release);
    setText(l.hwnd, 19, kOriginal);
    PostMessageW(l.hwnd, WM_COMMAND, 13, 0);
    const std::wstring windowed = L"Anzeige: Fenster";
    check(waitFor([&] { return controlText(l.hwnd, 16).rfind(windowed, 0) == 0; }, 30000),
          "  HD is on: the display button offers the HD modes");
    // While the update check still runs (it finds no server here, which can take a while on
    // a loaded machine) the launcher asks to press again a moment later, as a player would.
    bool made = false;
    for (int attempt = 0; attempt < 30 && !made; ++attempt) {
        PostMessageW(l.hwnd, WM_COMMAND, 11, 0);
        std::wstring box;
        made = waitFor([&] { return controlText(l.hwnd, 50) == L"Meine Karriere" || !(box = boxOf(l.pid)).empty(); },
                       180000) &&
               box.empty();
        if (!box.empty()) std::printf("  the launcher said: %s\n", utf8Of(box).c_str());
        if (box.rfind(L"Die Versionspr\u00fcfung l\u00e4uft noch", 0) != 0) break;
        Sleep(2000);
    }
    check(made, "the job makes the profile from the registered installation");
    const std::wstring active = utf16Text(data + L"\\Aktiv.txt");
    const std::wstring game = data + L"\\Profile\\" + active + L"\\Spiel";
    check(active.rfind(L"RF-", 0) == 0 && exists(game + L"\\rasenko3.exe") && exists(game + L"\\D3D_Dll.dll") &&
              exists(game + L"\\gl.cfg") && exists(game + L"\\R3Game.dll"),
          "  it is the active profile, with the game copied from the registered installation");
    // HD from the own program: the shim in the renderer's place, the game's renderer kept
    // beside it, the HD pictures; nothing was downloaded, so nothing was cached.
    check(exists(game + L"\\R3REAL.dll") && exists(game + L"\\HDAssets\\backgrounds\\hintergrund-24.bmp") &&
              readBytes(game + L"\\R3HD.ini") == "[Display]\r\nMode=windowed\r\n",
          "  with the HD base installed");
    check(!exists(data + L"\\HD-Cache"), "  from the local pack of the launcher's own program (no download)");
    // "profil.txt": its format line, the name, then the source the profile was made from.
    const std::wstring record = utf16Text(data + L"\\Profile\\" + active + L"\\profil.txt");
    const std::size_t nameAt = record.find(L'\n') + 1;  // 0 when there is no line end
    check(nameAt > 0 && record.substr(nameAt).rfind(L"Meine Karriere\n" + kOriginal + L"\n", 0) == 0,
          "  its record names the registered installation as its source");

    // "Spiel starten": the stand-in game runs from the profile through our shim and stays on
    // its menu: the screen shows the HD background behind it.
    PostMessageW(l.hwnd, WM_COMMAND, 11, 0);
    const std::wstring reportPath = game + L"\\r3game-report.txt";
    check(waitWithoutBox(l.pid, [&] { return reportOf(reportPath).count("wait") || reportOf(reportPath).count("exit"); },
                         60000) &&
              reportOf(reportPath).count("wait"),
          "the game plays its menu session and waits");
    auto report = reportOf(reportPath);
    std::printf("  game: folder=%s loaded=%s presented=%s\n", report["folder"].c_str(), report["loaded"].c_str(),
                report["presented"].c_str());
    check(report["folder"] == "." && lower(report["cwd"]) == lower(utf8Of(game)),
          "  the launch copy used its working folder, the profile's game folder");
    check(report["gl.cfg"] == "read" && lower(report["loaded"]) == lower(utf8Of(game + L"\\D3D_Dll.dll")) &&
              report["presented"] == "6/6",
          "  loaded the shim as its renderer and presented its frames");
    HWND gw = gameWindow(30000);
    check(gw != nullptr, "  its window is there");
    // What the player sees: the game's client area on the screen.
    Sleep(1000);
    const std::string shotFile = utf8Of(bin + L"\\first-run-hd.bmp");
    RECT area{};
    const std::string captured = gw ? standin_scene::capture_client(gw, shotFile.c_str(), area) : "no window";
    const unsigned covering = gw ? standin_scene::windows_covering(gw) : 0;
    const r3scene::Picture shot = r3scene::readBmp(shotFile);
    std::printf("  screenshot %s: %dx%d at %ld,%ld, %u windows over it%s%s\n", shotFile.c_str(), shot.width,
                shot.height, area.left, area.top, covering, captured.empty() ? "" : ", ", captured.c_str());
    check(captured.empty() && !shot.empty() && covering == 0, "  a screenshot of the game window, nothing over it");
    if (!shot.empty()) {
        const DisplayLayout layout = r3scene::pictureIn(shot, display_mode_windowed);
        const r3scene::Samples hd = r3scene::comparePicture(shot, layout, r3scene::hdBackground("hintergrund-24.bmp"));
        std::printf("  HD background: %s\n", hd.describe().c_str());
        check(hd.compared >= 5000 && hd.matched == hd.compared, "  the screen shows the HD background");
        const r3scene::Samples native =
            r3scene::comparePicture(shot, layout, r3scene::nativeBackground("Bilder\\Hintergrund.tga"));
        check(native.matched < native.compared / 10, "  not the game's own picture upscaled");
        const r3scene::Samples panel = r3scene::comparePanel(shot, layout);
        check(panel.matched == panel.compared, "  with the menu over it");
    }
    if (gw) PostMessageW(gw, WM_CLOSE, 0, 0);
    check(waitWithoutBox(l.pid, [&] { return reportOf(reportPath).count("exit") != 0; }, 30000),
          "the game ends when its window is closed");
    report = reportOf(reportPath);
    check(report["closed"] == "1" && report["exit"] == "0", "  with its own code 0");
    check(waitFor([&] { return !IsIconic(l.hwnd) && IsWindowVisible(l.hwnd); }, 30000),
          "the launcher comes back when the game has ended");
    auto launchCopyGone = [&] {
        for (const std::wstring& name : entriesOf(game))
            if (name.rfind(L"RF-Profil-", 0) == 0) return false;
        return true;
    };
    check(waitWithoutBox(l.pid, launchCopyGone, 30000), "  the launch copy is removed");
    check(!waitFor([&] { return !boxOf(l.pid).empty(); }, 1000), "  and the launcher has nothing to say about it");
    check(closeLauncher(l), "the launcher closes");
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
