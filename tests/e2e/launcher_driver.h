#pragma once
// Drives the real launcher program from outside under Wine and Xvfb: starts it, finds its
// main window and message boxes by class, reads and dismisses them, and checks results.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace r3e2e {

inline int failures = 0, passes = 0;

inline void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    (ok ? passes : failures)++;
}

inline std::wstring envPath(const char* name) {
    const char* v = std::getenv(name);
    std::wstring out;
    for (const char* p = v ? v : ""; *p; ++p) out += static_cast<wchar_t>(*p);
    return out;
}

inline std::string utf8Of(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Unix form of an existing folder as Wine maps it (any drive letter).
inline std::string unixFolder(const std::wstring& folder) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    static const ToUnix toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    std::string out;
    if (char* u = toUnix ? toUnix(folder.c_str()) : nullptr) {
        out = u;
        HeapFree(GetProcessHeap(), 0, u);
    }
    return out;
}

// Runs a command of the Unix side: what Win32 under Wine cannot make (links, names with a
// trailing blank). Wine reports neither the exit code nor the end of such a process
// reliably, so the command leaves a marker file when it is done; true when it succeeded.
inline bool unixShell(const std::string& command) {
    static int serial = 0;
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring marker = std::wstring(tmp) + L"r3-e2e-unix-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(++serial);
    const std::string unixMarker = unixFolder(tmp) + "/" + utf8Of(marker.substr(wcslen(tmp)));
    const std::string full = "(" + command + ") && echo ok > '" + unixMarker + "' || echo failed > '" + unixMarker + "'";
    std::wstring wideFull(full.size(), L'\0');
    wideFull.resize(MultiByteToWideChar(CP_UTF8, 0, full.data(), static_cast<int>(full.size()), wideFull.data(),
                                        static_cast<int>(wideFull.size())));
    std::wstring cmd = L"/bin/sh -c \"" + wideFull + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\sh", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    char result[8] = {};
    for (int i = 0; i < 400 && !result[0]; ++i) {
        Sleep(25);
        HANDLE h = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        DWORD n = 0;
        ReadFile(h, result, 7, &n, nullptr);
        CloseHandle(h);
        if (n < 3) result[0] = 0;
    }
    DeleteFileW(marker.c_str());
    return std::string(result) == "ok\n";
}

inline bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string readBytes(const std::wstring& path) {
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
    CloseHandle(h);
    return out;
}

struct Found {
    DWORD pid;
    const wchar_t* cls;
    HWND hwnd;
};

inline BOOL CALLBACK findTop(HWND w, LPARAM lp) {
    auto* f = reinterpret_cast<Found*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (pid == f->pid && std::wstring(cls) == f->cls && IsWindowVisible(w)) {
        f->hwnd = w;
        return FALSE;
    }
    return TRUE;
}

inline BOOL CALLBACK findStatic(HWND w, LPARAM lp) {
    wchar_t cls[32] = {}, text[512] = {};
    GetClassNameW(w, cls, 32);
    GetWindowTextW(w, text, 512);
    if (std::wstring(cls) == L"Static" && text[0]) {
        *reinterpret_cast<std::wstring*>(lp) = text;
        return FALSE;
    }
    return TRUE;
}

inline HWND windowOf(DWORD pid, const wchar_t* cls) {
    Found f{pid, cls, nullptr};
    EnumWindows(findTop, reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

struct Launch {
    PROCESS_INFORMATION pi{};
    bool started = false;

    Launch(const std::wstring& exe, const std::wstring& tail) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // The tail is passed exactly: the program sees what follows the name and one blank.
        std::wstring cmd = L"\"" + exe + L"\"" + (tail.empty() ? L"" : L" " + tail);
        // The program is named by the command line only: that path may be longer than
        // what the application-name parameter accepts.
        started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
        if (!started) std::printf("CreateProcessW(%ls) failed: %lu\n", exe.c_str(), GetLastError());
    }
    ~Launch() {
        if (!started) return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, 5000);
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    bool exited() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }
    // The main window once it is visible, or nullptr when the process ended first or
    // nothing appeared in time.
    HWND window(int ms = 15000) const {
        for (int t = 0; t < ms; t += 20) {
            if (HWND w = windowOf(pi.dwProcessId, L"RFFanEdition")) return w;
            if (exited()) return nullptr;
            Sleep(20);
        }
        return nullptr;
    }
    // Text of this process's message box after pressing OK in it; empty when none came.
    std::wstring box(int ms = 15000, bool* ownerVisible = nullptr) const {
        for (int t = 0; t < ms; t += 20) {
            if (HWND b = windowOf(pi.dwProcessId, L"#32770")) {
                std::wstring text;
                EnumChildWindows(b, findStatic, reinterpret_cast<LPARAM>(&text));
                if (ownerVisible) {
                    HWND owner = GetWindow(b, GW_OWNER);
                    *ownerVisible = owner && IsWindowVisible(owner);
                }
                PostMessageW(b, WM_COMMAND, IDOK, 0);
                return text;
            }
            if (exited()) return L"";
            Sleep(20);
        }
        return L"";
    }
    DWORD exitCode(int ms = 15000) const {
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return 0xDEAD;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    DWORD closeAndExitCode(HWND w) const {
        PostMessageW(w, WM_CLOSE, 0, 0);
        return exitCode();
    }
};

// Polls `condition` every 20 ms until it holds or `ms` have passed; the last answer.
template <class Condition>
bool waitFor(Condition condition, int ms = 15000) {
    for (int t = 0; t < ms; t += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

// A control of another process's window, by id: its text ("<none>" without one), a new
// text, a click (posted, as a click arrives: a question the command asks must not block).
inline std::wstring controlText(HWND w, int id) {
    HWND c = w ? GetDlgItem(w, id) : nullptr;
    if (!c) return L"<none>";
    wchar_t t[256] = {};
    SendMessageTimeoutW(c, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(t), SMTO_ABORTIFHUNG, 2000, nullptr);
    return t;
}
inline void setText(HWND w, int id, const std::wstring& text) {
    if (HWND c = GetDlgItem(w, id))
        SendMessageTimeoutW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 2000, nullptr);
}
inline void command(HWND w, int id) { PostMessageW(w, WM_COMMAND, static_cast<WPARAM>(id), 0); }

// Waits up to `ms` until `done` holds or a message box of the launcher comes; the box's text
// (the box answered with `answer` and gone), empty when `done` came first, "<nothing
// happened>" when neither came in time.
template <class Done>
std::wstring boxOrDone(const Launch& l, const Done& done, int answer = IDOK, int ms = 120000) {
    std::wstring text;
    const bool ended = waitFor(
        [&] {
            if (HWND b = windowOf(l.pi.dwProcessId, L"#32770")) {
                EnumChildWindows(b, findStatic, reinterpret_cast<LPARAM>(&text));
                PostMessageW(b, WM_COMMAND, static_cast<WPARAM>(answer), 0);
                waitFor([&] { return !IsWindow(b); }, 5000);
                return true;
            }
            return done();
        },
        ms);
    return ended ? text : L"<nothing happened>";
}

// Posts command `id`, then boxOrDone.
template <class Done>
std::wstring commandUntil(const Launch& l, HWND w, int id, const Done& done, int answer = IDOK, int ms = 120000) {
    command(w, id);
    return boxOrDone(l, done, answer, ms);
}

inline std::wstring title(HWND w) {
    wchar_t t[256] = {};
    GetWindowTextW(w, t, 256);
    return t;
}

inline void writeUtf16(const std::wstring& path, const std::wstring& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size() * 2), &n, nullptr);
    CloseHandle(h);
}

// The text of a readable "profil.txt" (RF2) with this name, HD on or off.
inline std::wstring profileText(const std::wstring& name, bool hd) {
    return L"RF2\n" + name + L"\nC:\\Quelle\n0\n" + (hd ? L"1" : L"0") + L"\n0\n0\n" + std::wstring(64, L'e') +
           L"\n1.0.28.1 0.5 " + std::wstring(64, L'5') + L" 22\n";
}

// Profiles of one scenario in the prefix's real data folder. "Aktiv.txt" is set aside at the
// start and put back at the end; every profile folder made here is removed again, whether
// it is still in "Profile" or went to "Papierkorb".
class ProfileScene {
public:
    explicit ProfileScene(const std::wstring& data)
        : data_(data), profiles_(data + L"\\Profile"), active_(data + L"\\Aktiv.txt") {
        createdProfiles_ = CreateDirectoryW(profiles_.c_str(), nullptr) != 0;
        hadActive_ = MoveFileExW(active_.c_str(), aside().c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
    ~ProfileScene() {
        for (const std::wstring& leaf : made_)
            for (const std::wstring& d : {profiles_ + L"\\" + leaf, trash() + L"\\" + leaf}) {
                DeleteFileW((d + L"\\profil.txt").c_str());
                RemoveDirectoryW(d.c_str());
            }
        RemoveDirectoryW(trash().c_str());  // only when nothing else is in it
        DeleteFileW(active_.c_str());
        RemoveDirectoryW(active_.c_str());  // a scenario may have put a folder there
        if (hadActive_) MoveFileExW(aside().c_str(), active_.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (createdProfiles_) RemoveDirectoryW(profiles_.c_str());
    }
    ProfileScene(const ProfileScene&) = delete;
    ProfileScene& operator=(const ProfileScene&) = delete;

    // A profile folder `leaf` under "Profile" with this "profil.txt" text; returns its path.
    std::wstring add(const std::wstring& leaf, const std::wstring& text) {
        const std::wstring folder = profiles_ + L"\\" + leaf;
        CreateDirectoryW(folder.c_str(), nullptr);
        writeUtf16(folder + L"\\profil.txt", text);
        made_.push_back(leaf);
        return folder;
    }
    void setActive(const std::wstring& text) const { writeUtf16(active_, text); }
    std::wstring readActive() const {
        HANDLE h = CreateFileW(active_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        wchar_t buf[64] = {};
        DWORD n = 0;
        if (h != INVALID_HANDLE_VALUE) {
            ReadFile(h, buf, sizeof buf - 2, &n, nullptr);
            CloseHandle(h);
        }
        return std::wstring(buf, n / 2);
    }
    const std::wstring& active() const { return active_; }
    std::wstring trash() const { return data_ + L"\\Papierkorb"; }

private:
    std::wstring aside() const { return active_ + L".e2e-vorher"; }
    std::wstring data_, profiles_, active_;
    std::vector<std::wstring> made_;
    bool createdProfiles_ = false, hadActive_ = false;
};

}  // namespace r3e2e
