#pragma once
// Kill tests run a part of their own test program in a process of its own and end it in the
// middle of a write: the child is this program with a test filter, told what to work on by
// one environment variable. Returns the child's exit code, or ~0u when it could not start or
// did not end within two minutes. The child runs the whole filter, whichever shard of its
// program the parent is.
#include <windows.h>

#include <string>

namespace r3test {

inline DWORD runTestChild(const char* filter, const wchar_t* variable, const std::wstring& value) {
    wchar_t self[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return ~0u;
    const std::string f(filter);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + std::wstring(f.begin(), f.end());
    SetEnvironmentVariableW(variable, value.c_str());
    const wchar_t* const shardVariables[] = {L"GTEST_SHARD_INDEX", L"GTEST_TOTAL_SHARDS", L"GTEST_SHARD_STATUS_FILE"};
    std::wstring shard[3];
    bool hadShard[3] = {};
    for (int i = 0; i < 3; ++i) {
        wchar_t buffer[MAX_PATH + 1] = {};
        const DWORD got = GetEnvironmentVariableW(shardVariables[i], buffer, MAX_PATH + 1);
        hadShard[i] = got > 0 && got <= MAX_PATH;
        if (hadShard[i]) shard[i] = buffer;
        SetEnvironmentVariableW(shardVariables[i], nullptr);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(variable, nullptr);
    for (int i = 0; i < 3; ++i)
        if (hadShard[i]) SetEnvironmentVariableW(shardVariables[i], shard[i].c_str());
    if (!started) return ~0u;
    DWORD code = ~0u;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

// The crash scenes' child: this program started again with `arguments` after its name (the
// scene reads them in its main), ended by a kill or waited for.
struct SelfChild {
    PROCESS_INFORMATION pi{};
    explicit SelfChild(const std::wstring& arguments) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring cmd = L"\"" + std::wstring(self) + L"\" " + arguments;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) pi = {};
    }
    bool started() const { return pi.hProcess != nullptr; }
    // The child's exit code; 1000 when it had to be ended after `ms` or never started.
    DWORD wait(DWORD ms) {
        if (!started()) return 1000;
        DWORD code = 1000;
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1000);
        WaitForSingleObject(pi.hProcess, 5000);
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    ~SelfChild() {
        if (pi.hProcess) CloseHandle(pi.hProcess);
        if (pi.hThread) CloseHandle(pi.hThread);
    }
    SelfChild(const SelfChild&) = delete;
    SelfChild& operator=(const SelfChild&) = delete;
};

}  // namespace r3test
