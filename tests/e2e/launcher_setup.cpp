// The setup copy of the launcher under Wine, in the prefix's real data folder (set aside
// while this runs) and a desktop folder of the test's own: the prefix's desktop is the
// Unix home, which a test must not write to, so the user's desktop folder is pointed into
// the build folder while this runs. from a download folder it installs into an empty data
// folder, creates the desktop link (read back through the shell's link interface), starts
// the installed launcher and closes; a setup of a newer build replaces an installed earlier
// build and keeps its program file.
#include "tests/e2e/self_update_driver.h"

#include <objbase.h>
#include <shobjidl.h>

using namespace r3e2e;

namespace {

struct LinkFacts {
    bool read = false;
    std::wstring target, folder;
};

LinkFacts readLink(const std::wstring& path) {
    LinkFacts f;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        wchar_t target[MAX_PATH] = {}, folder[MAX_PATH] = {};
        f.read = SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
                 SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH));
        f.target = target, f.folder = folder;
    }
    if (file) file->Release();
    if (link) link->Release();
    return f;
}

// Points the user's desktop folder (as the shell finds it) at `folder` and back.
class DesktopRedirect {
public:
    explicit DesktopRedirect(const std::wstring& folder) {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                          0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        wchar_t old[1024] = {};
        DWORD size = sizeof old - sizeof(wchar_t), type = 0;
        had_ = RegQueryValueExW(key_, L"Desktop", nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
        old_ = old;
        type_ = type;
        RegSetValueExW(key_, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    ~DesktopRedirect() {
        if (!key_) return;
        if (had_)
            RegSetValueExW(key_, L"Desktop", 0, type_, reinterpret_cast<const BYTE*>(old_.c_str()),
                           static_cast<DWORD>((old_.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key_, L"Desktop");
        RegCloseKey(key_);
    }
    DesktopRedirect(const DesktopRedirect&) = delete;
    DesktopRedirect& operator=(const DesktopRedirect&) = delete;

private:
    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD type_ = REG_EXPAND_SZ;
    std::wstring old_;
};

std::wstring desktopLink() {
    wchar_t desktop[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    return std::wstring(desktop) + L"\\RASENKO 3 HD - Fan Edition.lnk";
}

// Runs the setup copy `setup`, presses its main button and returns the launcher that took
// over (none when the setup did not end).
AnyLauncher runSetup(const std::wstring& setup, std::wstring* boxText = nullptr) {
    Launch l(setup, L"");
    HWND w = l.window();
    check(w && title(w) == L"RASENKO 3 HD \u2013 Fan Edition  |  Installation", "the setup copy shows its installer");
    if (!w) return {};
    PostMessageW(w, WM_COMMAND, 11, 0);
    if (boxText) *boxText = l.box(30000);
    check(l.exitCode(60000) == 0, "the setup closes after its job");
    return launcherWindow(l.pi.dwProcessId, 20000);
}

}  // namespace

int main() {
    const std::wstring bin = envPath("R3_BIN_DIR");
    if (bin.empty()) return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring downloads = bin + L"\\e2e-setup-downloads";
    removeAll(downloads);
    CreateDirectoryW(downloads.c_str(), nullptr);
    const std::wstring setup = downloads + L"\\Rasenko3-HD-Fan-Edition.exe";
    const std::string program = readBytes(bin + L"\\Rasenko3-HD-Fan-Edition.exe");
    writeBytes(setup, program);
    const std::wstring desktop = bin + L"\\e2e-setup-desktop";
    removeAll(desktop);
    CreateDirectoryW(desktop.c_str(), nullptr);
    DesktopRedirect redirect(desktop);
    const std::wstring link = desktopLink();
    if (link != desktop + L"\\RASENKO 3 HD - Fan Edition.lnk") {
        check(false, "the desktop folder can be pointed into the build folder");
        std::printf("%d passed, %d failed\n", passes, failures);
        return 1;
    }
    {
        DataFolderScene scene;
        AnyLauncher installed = runSetup(setup);
        check(installed.hwnd && title(installed.hwnd) == L"RASENKO 3 HD \u2013 Fan Edition  |  Vereinsheim",
              "the installed launcher runs in launcher mode");
        check(readBytes(scene.installed()) == program && exists(scene.data() + L"\\LICENSE-LodePNG.txt") &&
                  exists(scene.data() + L"\\LICENSE-bzip2.txt") && exists(scene.data() + L"\\LICENSE-libdeflate.txt"),
              "the data folder holds the program and the three licence texts");
        check(readBytes(scene.data() + L"\\LICENSE-bzip2.txt").find("bzip2") != std::string::npos,
              "the bzip2 licence is the resource's text");
        check(readBytes(scene.data() + L"\\LICENSE-libdeflate.txt").find("libdeflate") != std::string::npos,
              "the libdeflate licence is the resource's text");
        const LinkFacts facts = readLink(link);
        std::printf("  link: %s -> %s in %s\n", facts.read ? "read" : "unreadable", narrow(facts.target).c_str(),
                    narrow(facts.folder).c_str());
        check(facts.read && lstrcmpiW(facts.target.c_str(), scene.installed().c_str()) == 0 &&
                  lstrcmpiW(facts.folder.c_str(), scene.data().c_str()) == 0,
              "the desktop link points at the installed launcher and its folder");
        if (installed.hwnd) check(closeLauncher(installed), "the installed launcher closes normally");

        // Again into an empty data folder, with the link already there: it is left alone.
        check(removeAllSettled(scene.data()), "the data folder is emptied for the next setup");
        const std::string linkBytes = readBytes(link);
        std::wstring box;
        installed = runSetup(setup, &box);
        std::printf("  box: %s\n", narrow(box).c_str());
        check(box == L"Installation abgeschlossen. Die Desktopverkn\u00FCpfung konnte nicht angelegt werden oder "
                     L"existiert bereits.",
              "an existing link is reported and not replaced");
        check(readBytes(link) == linkBytes, "  the link is unchanged");
        if (installed.hwnd) check(closeLauncher(installed), "  the installed launcher closes normally");

        // A setup of a newer build over an installed earlier build.
        const std::string earlier = readBytes(bin + L"\\world\\parts\\launcher-0.7.2-test");
        const std::string newer = readBytes(bin + L"\\launcher-updates\\Launcher-next.exe");
        check(writeBytesSettled(scene.installed(), earlier), "an earlier build is installed");
        const std::wstring newerSetup = downloads + L"\\Rasenko3-Fan-Edition-Setup-0.7.3.exe";
        writeBytes(newerSetup, newer);
        installed = runSetup(newerSetup);
        check(installed.hwnd != nullptr, "the replaced launcher is started");
        check(readBytes(scene.installed()) == newer, "the installed program is the newer build");
        check(readBytes(scene.data() + L"\\Rasenko3-HD-0.7.2-test.bak") == earlier, "the earlier program is kept");
        if (installed.hwnd) check(closeLauncher(installed), "  the installed launcher closes normally");
        killAll(L"Rasenko3-HD-Fan-Edition.exe");
    }
    removeAll(desktop);
    removeAll(downloads);
    CoUninitialize();
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
