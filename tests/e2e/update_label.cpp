// The update check never holds up the launcher window: with the feed and release hosts
// answering nothing, the installed launcher shows its profile view at once with
// "Updates werden geprüft …", and once both requests have timed out the label reads
// "Updates  ·  Prüfung offen  »". Runs against the local test server (net_with_server.sh),
// in the prefix's real data folder; an installed launcher found there is moved aside.
#include "tests/e2e/launcher_driver.h"

#include <shlobj.h>

#include <fstream>

using namespace r3e2e;

namespace {

std::wstring labelOf(HWND w) {
    wchar_t text[128] = {};
    GetWindowTextW(GetDlgItem(w, 36), text, 128);
    return text;
}

std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

}  // namespace

int main() {
    const std::wstring bin = envPath("R3_BIN_DIR"), root = envPath("R3_NET_ROOT");
    if (bin.empty() || root.empty()) return 2;
    {
        // Both hosts of the check read the request and then say nothing.
        std::ofstream rules(narrow(root) + "\\rules.tsv", std::ios::binary | std::ios::trunc);
        rules << "/kurvenwart/Rasenko3-HD-Assets/main/launcher/versions3.txt\thang\n"
              << "/repos/fxp-rasenko3/R3-Rework/releases/latest\thang\n";
    }
    wchar_t local[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local))) return 2;
    const std::wstring data = std::wstring(local) + L"\\Rasenko3-HD-Fan";
    const std::wstring installed = data + L"\\Rasenko3-HD-Fan-Edition.exe", aside = installed + L".e2e-vorher";
    const bool createdData = CreateDirectoryW(data.c_str(), nullptr) != 0;
    const bool hadInstalled = MoveFileExW(installed.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    CopyFileW((bin + L"\\Rasenko3-HD-Fan-Edition.exe").c_str(), installed.c_str(), FALSE);
    {
        ProfileScene scene(data);  // ends after the launcher below
        scene.add(L"RF-e2e-update", profileText(L"Updateprobe", false));
        scene.setActive(L"RF-e2e-update");
        const DWORD started = GetTickCount();
        Launch l(installed, L"");
        HWND w = l.window();
        const DWORD shown = GetTickCount() - started;
        std::printf("window after %lu ms\n", shown);
        check(w != nullptr && shown < 4000, "the window appears at once while both hosts say nothing");
        check(w && labelOf(w) == L"Updates werden gepr\u00FCft \u2026", "the label says the check is running");
        std::wstring label;
        for (int t = 0; w && t < 40000; t += 100) {
            label = labelOf(w);
            if (label != L"Updates werden gepr\u00FCft \u2026") break;
            Sleep(100);
        }
        std::printf("label after %lu ms\n", GetTickCount() - started);
        check(label == L"Updates  \u00B7  Pr\u00FCfung offen  \u00BB", "a failed check leaves \"Pruefung offen\"");
        if (w) check(l.closeAndExitCode(w) == 0, "the launcher closes normally after the check");
    }
    DeleteFileW(installed.c_str());
    if (hadInstalled) MoveFileExW(aside.c_str(), installed.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (createdData) RemoveDirectoryW(data.c_str());
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
