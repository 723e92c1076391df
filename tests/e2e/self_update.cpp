// The launcher's self-update end to end under Wine, against the local test server
// (net_with_server.sh), in the prefix's real data folder (set aside while this runs):
// the installed launcher is offered a newer signed build of itself, downloads it, starts
// the helper and ends; the helper swaps the program, the new launcher answers "--ready".
// Every twin the launcher or the helper must refuse leaves the installed program byte for
// byte as it was; a helper killed at any point leaves a launcher that starts.
#include "tests/e2e/self_update_driver.h"

using namespace r3e2e;

namespace {

std::wstring gRoot, gUpdates, gBin;
const std::wstring kFeedPath = L"\\files\\kurvenwart\\Rasenko3-HD-Assets\\main\\launcher\\versions3.txt";
const std::wstring kZipPath =
    L"\\files\\kurvenwart\\Rasenko3-HD-Assets\\main\\launcher\\Rasenko3-Fan-Edition-Launcher-0.7.3.zip";

void serve(const std::wstring& feed, const std::wstring& zip, const std::string& rules = "") {
    SHCreateDirectoryExW(nullptr, (gRoot + L"\\files\\kurvenwart\\Rasenko3-HD-Assets\\main\\launcher").c_str(),
                         nullptr);
    writeBytes(gRoot + kFeedPath, readBytes(gUpdates + L"\\" + feed));
    writeBytes(gRoot + kZipPath, readBytes(gUpdates + L"\\" + zip));
    writeBytes(gRoot + L"\\rules.tsv", rules);
}

// A data folder with the launcher of this build installed, one profile (so the window
// shows the update label) and the stored serial `serial`.
void freshData(const DataFolderScene& scene, const char* serial) {
    check(removeAllSettled(scene.data()), "the data folder is emptied for the next scene");
    CreateDirectoryW(scene.data().c_str(), nullptr);
    CopyFileW((gBin + L"\\Rasenko3-HD-Fan-Edition.exe").c_str(), scene.installed().c_str(), FALSE);
    CreateDirectoryW((scene.data() + L"\\Profile").c_str(), nullptr);
    CreateDirectoryW((scene.data() + L"\\Profile\\RF-e2e-update").c_str(), nullptr);
    writeUtf16(scene.data() + L"\\Profile\\RF-e2e-update\\profil.txt", profileText(L"Updateprobe", false));
    std::wstring s;
    for (const char* p = serial; *p; ++p) s += static_cast<wchar_t>(*p);
    writeUtf16(scene.data() + L"\\Update-Stand.txt", s);
}

std::wstring labelOf(HWND w) {
    wchar_t text[128] = {};
    GetWindowTextW(GetDlgItem(w, 36), text, 128);
    return text;
}

// Starts the installed launcher, waits for its update check and asks for the update.
bool requestUpdate(Launch& l) {
    HWND w = l.window();
    if (!w) return false;
    for (int t = 0; t < 60000 && labelOf(w) == L"Updates werden gepr\u00FCft \u2026"; t += 100) Sleep(100);
    PostMessageW(w, WM_COMMAND, 38, 0);
    return true;
}

std::wstring onlyUpdateFolder(const DataFolderScene& scene) {
    auto e = entriesOf(scene.data() + L"\\Updates");
    return e.size() == 1 ? scene.data() + L"\\Updates\\" + e[0] : L"";
}

// A launcher started plainly shows its window: the next start after anything finds one.
bool installedStarts(const DataFolderScene& scene) {
    killAll(L"Rasenko3-HD-Fan-Edition.exe");
    Launch l(scene.installed(), L"");
    HWND w = l.window(20000);
    return w && l.closeAndExitCode(w) == 0;
}

// A helper run by hand from an update folder prepared like the launcher prepares it.
std::wstring prepareHelperFolder(const DataFolderScene& scene, const std::wstring& feed, const std::wstring& zip) {
    const std::wstring folder = scene.data() + L"\\Updates\\v0.7.3-1";
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    CopyFileW(scene.installed().c_str(), (folder + L"\\Update-Helfer.exe").c_str(), FALSE);
    writeBytes(folder + L"\\versions.txt", readBytes(gUpdates + L"\\" + feed));
    writeBytes(folder + L"\\Launcher.zip", readBytes(gUpdates + L"\\" + zip));
    return folder;
}

void theOfferedUpdateIsSwappedIn(const DataFolderScene& scene, const std::string& oldBytes, const std::string& next) {
    freshData(scene, "19");
    serve(L"feed-good.txt", L"good.zip");
    Launch l(scene.installed(), L"");
    check(requestUpdate(l), "the installed launcher shows its window and is asked for the update");
    check(l.exitCode(90000) == 0, "the launcher ends after starting the helper");
    AnyLauncher fresh = launcherWindow(l.pi.dwProcessId, 45000);
    check(fresh.hwnd != nullptr, "the new launcher shows its window");
    check(readBytes(scene.installed()) == next, "the installed program is the newer build");
    const std::wstring folder = onlyUpdateFolder(scene);
    check(!folder.empty() && readBytes(folder + L"\\Vorher.exe") == oldBytes, "the old program is kept as Vorher.exe");
    check(readBytes(folder + L"\\Update-Helfer.exe") == oldBytes && exists(folder + L"\\versions.txt") &&
              exists(folder + L"\\Launcher.zip") && !exists(folder + L"\\paket.part") && !exists(folder + L"\\Neu.exe"),
          "the update folder holds the helper, the feed and the verified archive");
    check(readBytes(scene.data() + L"\\Update-Stand.txt") == std::string("2\0" "0\0", 4), "the feed's serial is stored");
    check(anyBox(500).empty(), "nobody shows a message");
    if (fresh.hwnd) check(closeLauncher(fresh), "the new launcher closes normally");
}

void launcherRefusesTwins(const DataFolderScene& scene, const std::string& oldBytes) {
    struct Twin {
        const wchar_t* feed;
        const wchar_t* zip;
        const char* rules;
        const wchar_t* text;
        const char* what;
    } twins[] = {
        {L"feed-wrong-digest.txt", L"good.zip", "",
         L"Die Pr\u00FCfsumme des Setups stimmt nicht. Das Update wurde abgebrochen.", "a feed with a wrong digest"},
        {L"feed-good.txt", L"tampered.zip", "",
         L"Die Pr\u00FCfsumme des Setups stimmt nicht. Das Update wurde abgebrochen.", "a tampered archive"},
        {L"feed-wrong-size.txt", L"good.zip", "", L"Download ist zu gro\u00DF", "an archive longer than announced"},
    };
    for (const Twin& t : twins) {
        freshData(scene, "19");
        serve(t.feed, t.zip, t.rules);
        Launch l(scene.installed(), L"");
        requestUpdate(l);
        const std::wstring box = l.box(60000);
        std::printf("  %s: %s\n", t.what, narrow(box).c_str());
        check(box == t.text, t.what);
        check(readBytes(scene.installed()) == oldBytes, "  the installed program is unchanged");
        check(entriesOf(scene.data() + L"\\Updates").empty(), "  the failed download's folder is gone");
        if (HWND w = l.window(2000)) check(l.closeAndExitCode(w) == 0, "  the launcher stays and closes normally");
    }
}

void helperRefusals(const DataFolderScene& scene, const std::string& oldBytes, DWORD gonePid) {
    const std::wstring restored = L"Update fehlgeschlagen. Die bisherige Version wurde wieder gestartet.";
    {
        // An older feed than the stored serial: refused before anything is swapped.
        freshData(scene, "20");
        const std::wstring folder = prepareHelperFolder(scene, L"feed-old-serial.txt", L"good.zip");
        Launch h(folder + L"\\Update-Helfer.exe", L"--apply " + std::to_wstring(gonePid));
        const std::wstring box = h.box(60000);
        check(box == restored, "an older feed: the helper gives up and says so");
        check(h.exitCode() == 1, "  and ends with 1");
        check(readBytes(scene.installed()) == oldBytes && !exists(folder + L"\\Neu.exe") &&
                  !exists(folder + L"\\Vorher.exe"),
              "  nothing was taken out of the archive or swapped");
        check(readBytes(scene.data() + L"\\Update-Stand.txt") == std::string("2\0" "0\0", 4), "  the serial stays");
        AnyLauncher old = launcherWindow(h.pi.dwProcessId, 20000);
        check(old.hwnd && closeLauncher(old), "  the old launcher was started again");
    }
    {
        // A new program that never answers: the old one goes back and is started.
        freshData(scene, "19");
        const std::wstring folder = prepareHelperFolder(scene, L"feed-noready.txt", L"noready.zip");
        Launch h(folder + L"\\Update-Helfer.exe", L"--apply " + std::to_wstring(gonePid));
        check(h.box(60000) == restored, "a new program without --ready: the helper restores and says so");
        check(readBytes(scene.installed()) == oldBytes, "  the installed program is the old one, byte for byte");
        AnyLauncher old = launcherWindow(h.pi.dwProcessId, 20000);
        check(old.hwnd && closeLauncher(old), "  the old launcher was started again");
    }
    {
        // A new program that runs on without a window: stopped after the 30 s wait.
        freshData(scene, "19");
        const std::wstring folder = prepareHelperFolder(scene, L"feed-hanging.txt", L"hanging.zip");
        const DWORD started = GetTickCount();
        Launch h(folder + L"\\Update-Helfer.exe", L"--apply " + std::to_wstring(gonePid));
        check(h.box(60000) == restored, "a new program that never answers: the helper restores and says so");
        const DWORD waited = GetTickCount() - started;
        std::printf("  gave up after %lu ms\n", waited);
        check(waited >= 30000, "  after waiting its 30 s");
        check(processesNamed(L"Rasenko3-HD-Fan-Edition.exe").size() == 1, "  the hanging program was ended");
        check(readBytes(scene.installed()) == oldBytes, "  the installed program is the old one, byte for byte");
        AnyLauncher old = launcherWindow(h.pi.dwProcessId, 20000);
        check(old.hwnd && closeLauncher(old), "  the old launcher was started again");
    }
    {
        // From outside "Updates", and with process id 0 from the right place.
        freshData(scene, "19");
        const std::wstring outside = scene.data() + L"\\Update-Helfer.exe";
        CopyFileW(scene.installed().c_str(), outside.c_str(), FALSE);
        Launch h(outside, L"--apply " + std::to_wstring(gonePid));
        check(h.box(30000) == L"Ung\u00FCltige Versionsangaben", "a helper outside Updates is refused");
        check(h.exitCode() == 1, "  and ends with 1");
        const std::wstring folder = prepareHelperFolder(scene, L"feed-good.txt", L"good.zip");
        Launch zero(folder + L"\\Update-Helfer.exe", L"--apply 0");
        check(zero.box(30000) == L"Ung\u00FCltige Versionsangaben", "--apply 0 is refused");
        check(zero.exitCode() == 1, "  and ends with 1");
        check(readBytes(scene.installed()) == oldBytes && entriesOf(folder).size() == 3,
              "  neither changed anything");
        check(launcherWindow(0, 1000).hwnd == nullptr, "  and neither started a launcher");
    }
}

// The helper is killed at each observable point of its run: the next plain start always
// finds a launcher that runs.
void killedHelperLeavesALauncher(const DataFolderScene& scene, DWORD gonePid) {
    struct Point {
        const char* what;
        const wchar_t* feed;
        const wchar_t* zip;
        const wchar_t* file;  // kill once this file of the update folder exists...
        bool gone;            // ...or once it is gone again
    } points[] = {
        {"new program taken out", L"feed-good.txt", L"good.zip", L"Neu.exe", false},
        {"backup made", L"feed-good.txt", L"good.zip", L"Vorher.exe", false},
        {"swapped, new launcher starting", L"feed-good.txt", L"good.zip", L"Neu.exe", true},
        {"restoring", L"feed-noready.txt", L"noready.zip", L"Vorher.exe", true},
    };
    for (const Point& p : points) {
        freshData(scene, "19");
        const std::wstring folder = prepareHelperFolder(scene, p.feed, p.zip);
        const std::wstring watched = folder + L"\\" + p.file;
        Launch h(folder + L"\\Update-Helfer.exe", L"--apply " + std::to_wstring(gonePid));
        bool seen = false;
        for (int t = 0; t < 60000 && !h.exited(); t += 5) {
            if (exists(watched) != p.gone && (!p.gone || seen)) break;
            if (exists(watched)) seen = true;
            Sleep(5);
        }
        TerminateProcess(h.pi.hProcess, 99);
        WaitForSingleObject(h.pi.hProcess, 5000);
        anyBox(300);
        std::printf("  killed at: %s\n", p.what);
        check(installedStarts(scene), "  the next start finds a launcher that runs");
    }
}

}  // namespace

int main() {
    gBin = envPath("R3_BIN_DIR");
    gRoot = envPath("R3_NET_ROOT");
    if (gBin.empty() || gRoot.empty()) return 2;
    gUpdates = gBin + L"\\launcher-updates";
    const std::string oldBytes = readBytes(gBin + L"\\Rasenko3-HD-Fan-Edition.exe");
    const std::string next = readBytes(gUpdates + L"\\Launcher-next.exe");
    check(oldBytes.size() > 1024 && next.size() == oldBytes.size() && next != oldBytes,
          "the newer build is this build with another version");
    // A process that has ended: the helper's wait for "its" launcher returns at once.
    DWORD gonePid = 0;
    {
        Launch gone(gUpdates + L"\\..\\tests\\e2e\\e2e_noready_program.exe", L"");
        gone.exitCode();
        gonePid = gone.pi.dwProcessId;
    }
    {
        DataFolderScene scene;
        theOfferedUpdateIsSwappedIn(scene, oldBytes, next);
        launcherRefusesTwins(scene, oldBytes);
        helperRefusals(scene, oldBytes, gonePid);
        killedHelperLeavesALauncher(scene, gonePid);
        killAll(L"Rasenko3-HD-Fan-Edition.exe");
        killAll(L"Update-Helfer.exe");
    }
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
