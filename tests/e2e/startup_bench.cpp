// Benchmark of the launcher's start (not a ctest entry; run by tools/bench-startup.sh in a
// Wine prefix of its own): the time from the process start to the visible main window of
// the installed launcher with no profile, with COUNT profiles in its data folder and with
// the same profiles each holding a backup, against a program that only opens a window.
// Median of ROUNDS starts each.
//   startup_bench LAUNCHER WINDOW_ONLY COUNT ROUNDS
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile_list.h"
#include "tests/e2e/launcher_driver.h"
#include "tests/e2e/self_update_driver.h"
#include "tests/support/bench_clock.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace r3e2e;

namespace {

using r3bench::now;
using r3bench::seconds;

struct AnyVisible {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK findVisible(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<AnyVisible*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != s->pid || !IsWindowVisible(w)) return TRUE;
    s->found = w;
    return FALSE;
}

// Seconds from the process start to its first visible top-level window; negative when
// none came within 30 s. The window is closed and the process waited for afterwards.
double timeToWindow(const std::wstring& exe) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + exe + L"\"";
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    AnyVisible s{pi.dwProcessId, nullptr};
    double t = -1;
    for (;;) {
        EnumWindows(findVisible, reinterpret_cast<LPARAM>(&s));
        QueryPerformanceCounter(&b);
        if (s.found) {
            t = seconds(a, b);
            break;
        }
        if (seconds(a, b) > 30 || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
        Sleep(1);
    }
    if (s.found) PostMessageW(s.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return t;
}

double median(const std::wstring& exe, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double t = timeToWindow(exe);
        if (t < 0) return -1;
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Counts the seam calls of one profile-list read and the time spent in each kind.
class CountingSeam : public launcher::FaultSeam {
public:
    explicit CountingSeam(launcher::FileSeam& inner) : FaultSeam(inner) {}
    struct Kind {
        unsigned long calls = 0;
        double time = 0;
    } attributes_, links_, reads_, lists_;
    template <typename F>
    auto timed(Kind& k, F&& f) {
        const LARGE_INTEGER a = now();
        auto r = f();
        k.time += seconds(a, now());
        ++k.calls;
        return r;
    }
    launcher::FileAttributes attributes(launcher::TextView p) override {
        return timed(attributes_, [&] { return FaultSeam::attributes(p); });
    }
    launcher::LinkState linkState(launcher::TextView p) override {
        return timed(links_, [&] { return FaultSeam::linkState(p); });
    }
    launcher::ReadStatus readFile(launcher::TextView p, std::uint64_t limit,
                                  const std::function<void(std::string_view)>& piece) override {
        return timed(reads_, [&] { return FaultSeam::readFile(p, limit, piece); });
    }
    std::optional<std::vector<launcher::FolderEntry>> list(launcher::TextView f) override {
        return timed(lists_, [&] { return FaultSeam::list(f); });
    }
};

void printListRead(const std::wstring& data) {
    CountingSeam seam(launcher::realFileSeam());
    const LARGE_INTEGER a = now();
    const launcher::ProfileList list = launcher::readProfileList(seam, launcher::fromWide(data), u"");
    const double whole = seconds(a, now());
    std::printf("profile list read in the process: %zu profiles in %.3f s (attributes %lu: %.3f s, link tests %lu: "
                "%.3f s, file reads %lu: %.3f s, listings %lu: %.3f s)\n",
                list.profiles.size(), whole, seam.attributes_.calls, seam.attributes_.time, seam.links_.calls,
                seam.links_.time, seam.reads_.calls, seam.reads_.time, seam.lists_.calls, seam.lists_.time);
}

std::wstring wideOf(const char* s) {
    std::wstring out;
    for (; *s; ++s) out += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: startup_bench LAUNCHER WINDOW_ONLY COUNT ROUNDS\n");
        return 2;
    }
    const std::wstring launcher = wideOf(argv[1]), windowOnly = wideOf(argv[2]);
    const int count = std::atoi(argv[3]), rounds = std::max(1, std::atoi(argv[4]));
    const std::wstring data = launcherDataFolder();
    if (data.empty() || exists(data)) {
        std::fprintf(stderr, "the prefix's data folder must not exist yet: %ls\n", data.c_str());
        return 2;
    }
    CreateDirectoryW(data.c_str(), nullptr);
    const std::wstring installed = data + L"\\Rasenko3-HD-Fan-Edition.exe";
    if (!CopyFileW(launcher.c_str(), installed.c_str(), TRUE)) {
        std::fprintf(stderr, "cannot install the launcher: %lu\n", GetLastError());
        return 1;
    }
    const double floor = median(windowOnly, rounds);
    const double none = median(installed, rounds);
    CreateDirectoryW((data + L"\\Profile").c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
        wchar_t leaf[32];
        std::swprintf(leaf, 32, L"RF-Start-%04d", i);
        const std::wstring folder = data + L"\\Profile\\" + leaf;
        CreateDirectoryW(folder.c_str(), nullptr);
        writeUtf16(folder + L"\\profil.txt", profileText(std::wstring(L"Karriere ") + (leaf + 9), i % 2 == 0));
    }
    printListRead(data);
    const double many = median(installed, rounds);
    // Every profile changed once: each has its backup "Vorher" under "Profil-Sicherungen",
    // which the start-up recovery walks.
    CreateDirectoryW((data + L"\\Profil-Sicherungen").c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
        wchar_t leaf[32];
        std::swprintf(leaf, 32, L"RF-Start-%04d", i);
        const std::wstring backup = data + L"\\Profil-Sicherungen\\" + leaf;
        CreateDirectoryW(backup.c_str(), nullptr);
        CreateDirectoryW((backup + L"\\Vorher").c_str(), nullptr);
    }
    const double backedUp = median(installed, rounds);
    if (floor < 0 || none < 0 || many < 0 || backedUp < 0) {
        std::fprintf(stderr, "a window did not appear (floor %.3f, none %.3f, many %.3f, backed up %.3f)\n", floor, none,
                     many, backedUp);
        return 1;
    }
    std::printf("window only %.3f s; launcher with no profile %.3f s (%.2f x); with %d profiles %.3f s (%.2f x), "
                "%.3f ms per profile; the same profiles each with a backup %.3f s (%.2f x); aim: at most 0.5 s with "
                "1,000 profiles\n",
                floor, none, none / floor, count, many, many / floor, count ? (many - none) * 1000 / count : 0.0,
                backedUp, backedUp / floor);
    return 0;
}
