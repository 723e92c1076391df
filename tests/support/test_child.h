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

}  // namespace r3test
