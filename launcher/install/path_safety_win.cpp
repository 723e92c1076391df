// The file-system side of the path rules: attributes of each prefix, and the test that
// tells Wine's view of /home apart from a junction somebody made.
#include "launcher/install/path_safety.h"

#include "launcher/app/owned_handle.h"

#include <windows.h>
#include <winioctl.h>

#include <vector>

namespace launcher {
namespace {

bool runsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct SystemProbe final : PathProbe {
    Attributes attributes(TextView prefix) const override {
        const std::wstring w = wide(prefix);
        const DWORD a = GetFileAttributesW(w.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return {false, static_cast<std::uint32_t>(GetLastError()), 0};
        return {true, 0, static_cast<std::uint32_t>(a)};
    }

    bool isWineHomeMount(TextView prefix) const override {
        if (!runsUnderWine()) return false;
        const std::wstring w = wide(prefix);
        OwnedHandle f(CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!f.ok()) return false;
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(f.get(), FileAttributeTagInfo, &tag, sizeof tag)) return false;
        if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            tag.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT)
            return false;
        std::vector<unsigned char> buffer(16384);
        DWORD got = 0;
        if (DeviceIoControl(f.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                            &got, nullptr))
            return false;
        return GetLastError() == ERROR_NOT_A_REPARSE_POINT;
    }
};

}  // namespace

void checkSafePath(TextView path) { checkSafePath(path, SystemProbe{}); }

}  // namespace launcher
