// Starts the launcher program, finds its main window by class name and closes it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char* bin = std::getenv("R3_BIN_DIR");
    if (!bin) return 2;
    std::wstring exe;
    for (const char* p = bin; *p; ++p) exe += static_cast<wchar_t>(*p);
    exe += L"\\Rasenko3-HD-Fan-Edition.exe";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("FAIL: CreateProcessW error %lu\n", GetLastError());
        return 1;
    }
    HWND hwnd = nullptr;
    for (int i = 0; i < 300 && !hwnd; ++i) {
        hwnd = FindWindowW(L"RFFanEdition", nullptr);
        if (!hwnd) {
            if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
        }
    }
    int rc = 0;
    if (!hwnd) {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        std::printf("FAIL: no window of class RFFanEdition (process exit code %lu)\n", code);
        TerminateProcess(pi.hProcess, 1);
        rc = 1;
    } else {
        wchar_t title[128] = {};
        GetWindowTextW(hwnd, title, 128);
        std::printf("found window, title length %d\n", static_cast<int>(wcslen(title)));
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
            std::printf("FAIL: launcher did not exit after WM_CLOSE\n");
            TerminateProcess(pi.hProcess, 1);
            rc = 1;
        }
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (rc == 0) std::printf("1 passed, 0 failed\n");
    return rc;
}
