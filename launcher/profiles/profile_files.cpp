#include "launcher/profiles/profile_files.h"

#include "launcher/app/files.h"
#include "launcher/app/require.h"
#include "launcher/install/path_safety.h"

#include <windows.h>

#include <string>

namespace launcher {

Text readProfileText(TextView path) {
    checkSafePath(path);
    std::wstring wpath = wide(path);
    HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    require(h != INVALID_HANDLE_VALUE, u"Profildatei unlesbar.");
    LARGE_INTEGER size{};
    BOOL sized = GetFileSizeEx(h, &size);
    if (!sized) {
        CloseHandle(h);
        fail(u"Profildatei unlesbar.");
    }
    if (size.QuadPart < 0 || size.QuadPart > static_cast<LONGLONG>(kMaxProfileTextBytes) || size.QuadPart % 2 != 0) {
        CloseHandle(h);
        fail(u"Beschädigte Profildatei.");
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    BOOL ok = bytes.empty() || ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(h);
    require(ok && got == bytes.size(), u"Profildatei unlesbar.");
    return profileTextFromBytes(bytes);
}

bool fileExists(TextView path) {
    DWORD a = GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Profile loadProfile(TextView folder) {
    Text base(folder);
    Text text = readProfileText(base + u"\\profil.txt");
    std::optional<Text> lock;
    Text lockPath = base + u"\\Fixiert.txt";
    if (GetFileAttributesW(wide(lockPath).c_str()) != INVALID_FILE_ATTRIBUTES) lock = readProfileText(lockPath);
    return parseProfile(text, lock, folder);
}

void saveProfile(const Profile& p) { writeFileAtomic(p.folder + u"\\profil.txt", formatProfile(p)); }

void saveProfileLock(const Profile& p) {
    require(p.lock <= 7, u"Ungültige Versionssperre.");
    writeFileAtomic(p.folder + u"\\Fixiert.txt", lockFileText(p.lock));
}

}  // namespace launcher
