#pragma once
// The Unix side of a Wine test: what Win32 cannot make under Wine (file links, dangling
// links) is made with a shell command.
#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace r3test {

inline std::string utf8_of(const std::wstring& w) {
    std::string s(w.size() * 3 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(),
                                static_cast<int>(s.size()), nullptr, nullptr);
    s.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return s;
}

// Unix form of a Windows path: a Z: path by its letters; any other drive through Wine's
// own mapping of the existing folder (the file itself need not exist).
inline std::string unix_path(const std::filesystem::path& p) {
    std::string s = utf8_of(p.wstring());
    if (s.size() >= 2 && (s[0] == 'Z' || s[0] == 'z') && s[1] == ':') {
        s = s.substr(2);
        for (char& c : s)
            if (c == '\\') c = '/';
        return s;
    }
    using unix_name_fn = char*(__cdecl*)(const wchar_t*);
    auto to_unix = reinterpret_cast<unix_name_fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* folder = to_unix ? to_unix(p.parent_path().c_str()) : nullptr;
    if (!folder) return s;
    std::string out = std::string(folder) + "/" + utf8_of(p.filename().wstring());
    HeapFree(GetProcessHeap(), 0, folder);
    return out;
}

// Runs a command of the Unix side (Wine starts Unix programs given by their Unix path).
// Wine reports neither the exit code nor the end of such a process reliably, so the
// command leaves a marker file when it is done and the test waits for that.
inline void unix_shell(const std::string& command) {
    static int serial = 0;
    const std::filesystem::path marker =
        binaryDir() / "unix-shell" / (std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(marker.parent_path());
    const std::string full = "(" + command + ") && echo ok > '" + unix_path(marker) + "' || echo failed > '" +
                             unix_path(marker) + "'";
    std::wstring cmd = L"/bin/sh -c \"" + std::wstring(full.begin(), full.end()) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(L"Z:\\bin\\sh", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << command;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::string result;
    for (int i = 0; i < 400 && result.empty(); ++i) {
        Sleep(25);
        std::ifstream in(marker, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        result = s.str();
    }
    std::error_code ec;
    std::filesystem::remove(marker, ec);
    ASSERT_EQ(result, "ok\n") << command;
}

// A Unix symbolic link at `link` to `target` (which need not exist). A relative target
// is taken as it stands, relative to the link's folder.
inline void make_unix_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    const std::string to = target.is_absolute() ? unix_path(target) : target.generic_string();
    unix_shell("ln -sfn '" + to + "' '" + unix_path(link) + "'");
}

}  // namespace r3test
