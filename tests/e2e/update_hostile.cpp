// The installed launcher against hostile update servers: a server that sends its TLS
// handshake, status line, headers or body one byte a second, endless headers, one endless
// header line or a chunk that never ends. Whatever the server does, the label reads
// "Updates  ·  Prüfung offen  »" within the bounds of the request (14.5 s until the head,
// 12 s for the body, plus start-up), the launcher's memory stays bounded, and after
// closing its window the process ends within a second, also while the check still runs,
// so that the next start is not refused. Runs against the local test server
// (net_with_server.sh), in the prefix's real data folder; an installed launcher found
// there is moved aside.
#include "tests/e2e/launcher_driver.h"

#include <psapi.h>
#include <shlobj.h>

#include <fstream>

using namespace r3e2e;

namespace {

const char kFeedAt[] = "/kurvenwart/Rasenko3-HD-Assets/main/launcher/versions3.txt";
const wchar_t kChecking[] = L"Updates werden gepr\u00FCft \u2026";
const wchar_t kOpen[] = L"Updates  \u00B7  Pr\u00FCfung offen  \u00BB";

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

// Peak working set of the process in MB (under Wine the Unix process's high-water mark of
// resident memory); 0 when it cannot be read.
unsigned long peakMb(HANDLE process) {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (!GetProcessMemoryInfo(process, &pmc, sizeof pmc)) return 0;
    std::printf("peak working set %lu KB, peak commit %lu KB\n", static_cast<unsigned long>(pmc.PeakWorkingSetSize >> 10),
                static_cast<unsigned long>(pmc.PeakPagefileUsage >> 10));
    return static_cast<unsigned long>(pmc.PeakWorkingSetSize >> 20);
}

// Milliseconds from WM_CLOSE to the end of the process (0xDEAD: it did not end in 10 s).
DWORD closeAndTime(const Launch& l, HWND w) {
    const DWORD closed = GetTickCount();
    PostMessageW(w, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(l.pi.hProcess, 10000) != WAIT_OBJECT_0) return 0xDEAD;
    return GetTickCount() - closed;
}

struct Hostile {
    const char* what;
    std::string rule;
};

}  // namespace

int main() {
    const std::wstring bin = envPath("R3_BIN_DIR"), root = envPath("R3_NET_ROOT");
    if (bin.empty() || root.empty()) return 2;
    const std::string rootA = narrow(root);
    // The feed is a plain file (the drip rules send it); the release query has none and
    // fails at once with 404, so each scenario's time is the feed request's.
    std::string dir = rootA + "\\files";
    for (const char* part : {"\\kurvenwart", "\\Rasenko3-HD-Assets", "\\main", "\\launcher"}) {
        dir += part;
        CreateDirectoryA(dir.c_str(), nullptr);
    }
    std::ofstream(dir + "\\versions3.txt", std::ios::binary) << std::string(200, 'v');
    auto setRules = [&](const std::string& text) {
        std::ofstream(rootA + "\\rules.tsv", std::ios::binary | std::ios::trunc) << text;
    };

    wchar_t local[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local))) return 2;
    const std::wstring data = std::wstring(local) + L"\\Rasenko3-HD-Fan";
    const std::wstring installed = data + L"\\Rasenko3-HD-Fan-Edition.exe", aside = installed + L".e2e-vorher";
    const bool createdData = CreateDirectoryW(data.c_str(), nullptr) != 0;
    const bool hadInstalled = MoveFileExW(installed.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    CopyFileW((bin + L"\\Rasenko3-HD-Fan-Edition.exe").c_str(), installed.c_str(), FALSE);
    {
        ProfileScene scene(data);
        scene.add(L"RF-e2e-hostile", profileText(L"Feindprobe", false));
        scene.setActive(L"RF-e2e-hostile");

        const std::string feed = kFeedAt;
        const Hostile cases[] = {
            {"handshake one byte a second", "@127.0.0.2\tdrip\thandshake\t1000\n"},
            {"status line one byte a second", feed + "\tdrip\tstatus\t1000\n"},
            {"headers one byte a second", feed + "\tdrip\theaders\t1000\n"},
            {"body one byte a second", feed + "\tdrip\tbody\t1000\n"},
            {"endless 4 KB header lines", feed + "\tendless\theaders\n"},
            {"one endless header line", feed + "\tendless\tline\n"},
            {"chunk of size FFFFFFFF without end", feed + "\tendless\tchunk\n"},
        };
        // The launcher's own footprint (its window, banner and views) is what the first case
        // shows, a server that only drips; a hostile head may add a bounded amount to it.
        unsigned long ordinaryMb = 0;
        for (const Hostile& k : cases) {
            std::printf("-- %s\n", k.what);
            setRules(k.rule);
            const DWORD started = GetTickCount();
            Launch l(installed, L"");
            HWND w = l.window();
            check(w && labelOf(w) == kChecking, "the window shows the running check");
            std::wstring label;
            for (int t = 0; w && t < 40000; t += 50) {
                label = labelOf(w);
                if (label != kChecking) break;
                Sleep(50);
            }
            const DWORD open = GetTickCount() - started;
            const unsigned long peak = peakMb(l.pi.hProcess);
            std::printf("label after %lu ms, peak memory %lu MB\n", open, peak);
            check(label == kOpen, "the check ends in \"Pruefung offen\"");
            check(open < 18000, "within the request's bounds (14.5 s until the head, 12 s for the body)");
            if (ordinaryMb == 0) ordinaryMb = peak;
            check(peak > 0 && peak < ordinaryMb + 120, "memory stays bounded (ordinary footprint + 120 MB)");
            const DWORD ended = w ? closeAndTime(l, w) : 0xDEAD;
            std::printf("process end %lu ms after closing\n", ended);
            check(ended < 1000, "the process ends within a second of closing");
        }

        // Closing while the check still waits on the server: the check is cancelled, the
        // process ends at once and a new start is not refused as already open.
        const Hostile running[] = {
            {"handshake one byte a second", "@127.0.0.2\tdrip\thandshake\t1000\n"},
            {"endless 4 KB header lines", feed + "\tendless\theaders\n"},
        };
        for (const Hostile& k : running) {
            std::printf("-- closing during: %s\n", k.what);
            setRules(k.rule);
            Launch first(installed, L"");
            HWND w = first.window();
            Sleep(2000);
            check(w && labelOf(w) == kChecking, "the check still runs when the window is closed");
            const DWORD ended = w ? closeAndTime(first, w) : 0xDEAD;
            std::printf("process end %lu ms after closing\n", ended);
            check(ended < 1000, "the process ends within a second although the server never finishes");
            Launch second(installed, L"");
            HWND again = second.window(8000);
            check(again != nullptr, "the next start opens its window");
            Sleep(2000);
            const DWORD againEnded = again ? closeAndTime(second, again) : 0xDEAD;
            std::printf("next start: process end %lu ms after closing\n", againEnded);
            check(againEnded < 1000, "and closes at once as well");
        }
    }
    DeleteFileW(installed.c_str());
    if (hadInstalled) MoveFileExW(aside.c_str(), installed.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (createdData) RemoveDirectoryW(data.c_str());
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
