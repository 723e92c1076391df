#pragma once
// The pieces the self-update and installation scenarios share: the prefix's real data
// folder set aside and given back, whole-file writes, and finding the launcher window of
// whichever process shows it.
#include "tests/e2e/launcher_driver.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <string>

namespace r3e2e {

inline bool writeBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    CloseHandle(h);
    return ok;
}

// A program that has just ended can keep its file busy for a moment on a loaded machine:
// the next scene waits until it can write there.
inline bool writeBytesSettled(const std::wstring& path, const std::string& bytes) {
    for (int t = 0; t < 10000; t += 100) {
        if (writeBytes(path, bytes)) return true;
        Sleep(100);
    }
    return false;
}

// Removes a folder with everything in it (test scenes only).
inline void removeAll(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW d;
    HANDLE f = FindFirstFileW((path + L"\\*").c_str(), &d);
    if (f != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = d.cFileName;
            if (n != L"." && n != L"..") removeAll(path + L"\\" + n);
        } while (FindNextFileW(f, &d));
        FindClose(f);
    }
    RemoveDirectoryW(path.c_str());
}

// removeAll, retried until the folder is gone (see writeBytesSettled).
inline bool removeAllSettled(const std::wstring& path) {
    for (int t = 0; t < 10000; t += 100) {
        removeAll(path);
        if (!exists(path)) return true;
        Sleep(100);
    }
    return false;
}

inline std::vector<std::wstring> entriesOf(const std::wstring& folder) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW d;
    HANDLE f = FindFirstFileW((folder + L"\\*").c_str(), &d);
    if (f == INVALID_HANDLE_VALUE) return out;
    do {
        std::wstring n = d.cFileName;
        if (n != L"." && n != L"..") out.push_back(n);
    } while (FindNextFileW(f, &d));
    FindClose(f);
    return out;
}

inline std::wstring localAppData() {
    wchar_t local[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local);
    return local;
}

// The launcher's data folder in the prefix, or "" when the user's local application data
// folder is not known.
inline std::wstring launcherDataFolder() {
    const std::wstring local = localAppData();
    return local.empty() ? local : local + L"\\Rasenko3-HD-Fan";
}

// The prefix's data folder is the scenes' own while they run: whatever was there is set
// aside and comes back at the end.
class DataFolderScene {
public:
    DataFolderScene() : data_(launcherDataFolder()), aside_(data_ + L".e2e-aside") {
        removeAll(aside_);
        hadData_ = MoveFileW(data_.c_str(), aside_.c_str()) != 0;
    }
    ~DataFolderScene() {
        removeAllSettled(data_);
        if (hadData_) MoveFileW(aside_.c_str(), data_.c_str());
    }
    DataFolderScene(const DataFolderScene&) = delete;
    DataFolderScene& operator=(const DataFolderScene&) = delete;
    const std::wstring& data() const { return data_; }
    std::wstring installed() const { return data_ + L"\\Rasenko3-HD-Fan-Edition.exe"; }

private:
    std::wstring data_, aside_;
    bool hadData_ = false;
};

struct AnyLauncher {
    HWND hwnd = nullptr;
    DWORD pid = 0;
};

inline BOOL CALLBACK findAnyLauncher(HWND w, LPARAM lp) {
    auto* f = reinterpret_cast<AnyLauncher*>(lp);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (std::wstring(cls) == L"RFFanEdition" && IsWindowVisible(w) && pid != f->pid) {
        f->hwnd = w;
        f->pid = pid;
        return FALSE;
    }
    return TRUE;
}

// A visible launcher window of any process other than `notPid`.
inline AnyLauncher launcherWindow(DWORD notPid, int ms) {
    for (int t = 0; t < ms; t += 50) {
        AnyLauncher f{nullptr, notPid};
        EnumWindows(findAnyLauncher, reinterpret_cast<LPARAM>(&f));
        if (f.hwnd) return f;
        Sleep(50);
    }
    return {};
}

struct AnyBox {
    DWORD pid = 0;
    std::wstring text;
};

inline BOOL CALLBACK findAnyBox(HWND w, LPARAM lp) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(w)) {
        auto* b = reinterpret_cast<AnyBox*>(lp);
        GetWindowThreadProcessId(w, &b->pid);
        EnumChildWindows(w, findStatic, reinterpret_cast<LPARAM>(&b->text));
        PostMessageW(w, WM_COMMAND, IDOK, 0);
        return FALSE;
    }
    return TRUE;
}

// The text of the first message box of any process after pressing OK in it; empty when
// none came within `ms`.
inline std::wstring anyBox(int ms) {
    for (int t = 0; t < ms; t += 50) {
        AnyBox b;
        EnumWindows(findAnyBox, reinterpret_cast<LPARAM>(&b));
        if (b.pid) return b.text;
        Sleep(50);
    }
    return L"";
}

// Closes the launcher window of `pid` and waits for the process to end.
inline bool closeLauncher(const AnyLauncher& l) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, l.pid);
    PostMessageW(l.hwnd, WM_CLOSE, 0, 0);
    const bool ended = p && WaitForSingleObject(p, 15000) == WAIT_OBJECT_0;
    if (p) CloseHandle(p);
    return ended;
}

// Ends every process of this program name (scenes end with no launcher left running, so
// that the next test's launcher does not meet their instance mutex).
inline std::vector<DWORD> processesNamed(const wchar_t* name) {
    std::vector<DWORD> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (lstrcmpiW(e.szExeFile, name) == 0) out.push_back(e.th32ProcessID);
    CloseHandle(snap);
    return out;
}

inline void killAll(const wchar_t* name) {
    for (DWORD pid : processesNamed(name)) {
        HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!p) continue;
        TerminateProcess(p, 99);
        WaitForSingleObject(p, 5000);
        CloseHandle(p);
    }
}

inline std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

}  // namespace r3e2e
