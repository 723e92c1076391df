#pragma once
// Scratch folders of the Wine tests. The removal never follows a folder link: under Wine
// a link made on the Unix side may point anywhere, and a test must not empty its target.
#include "launcher/base/text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace r3test {

inline void removeTree(const launcher::Text& dir) {
    using launcher::Text;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(launcher::wide(dir + u"\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const Text name = launcher::fromWide(d.cFileName);
            if (name == u"." || name == u"..") continue;
            const Text p = dir + u"\\" + name;
            if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                removeTree(p);
            else
                DeleteFileW(launcher::wide(p).c_str());
        } while (FindNextFileW(h, &d));
        FindClose(h);
    }
    RemoveDirectoryW(launcher::wide(dir).c_str());
}

// An empty folder under the Windows temporary folder, named after `prefix`, the process
// and the running test (no trailing backslash).
inline launcher::Text freshTestFolder(const char16_t* prefix) {
    using namespace launcher;
    wchar_t tmp[MAX_PATH];
    EXPECT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Text dir = fromWide(tmp) + prefix + decimal(GetCurrentProcessId()) + u"-" + fromUtf8(info->name());
    removeTree(dir);
    EXPECT_TRUE(CreateDirectoryW(wide(dir).c_str(), nullptr)) << toUtf8(dir);
    return dir;
}

// Writes `bytes` as the whole file (made or replaced).
inline void writeBytes(const launcher::Text& path, const std::string& bytes) {
    HANDLE h = CreateFileW(launcher::wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << launcher::toUtf8(path);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
}

// The file's first 64 KiB, or "<missing>" when it cannot be opened.
inline std::string readBytes(const launcher::Text& path) {
    HANDLE h = CreateFileW(launcher::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string out(1 << 16, '\0');
    DWORD n = 0;
    ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
    CloseHandle(h);
    out.resize(n);
    return out;
}

}  // namespace r3test
