#pragma once
// The game installer's registry entry in the test prefix: the value "InstalledTo" under
// HKEY_LOCAL_MACHINE\Software\RASENKO 3 that the world's unpatched program reads at its
// start. A test sets the entry it needs for its scope; the state found before (a value,
// possibly registered by tools/register-world.sh, or none) comes back at the end.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace r3test {

inline constexpr const wchar_t* kInstallerKey = L"Software\\RASENKO 3";
inline constexpr const wchar_t* kInstalledTo = L"InstalledTo";

class InstallerRegistry {
public:
    InstallerRegistry() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, kInstalledTo, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::vector<BYTE> data(size);
            if (RegQueryValueExW(key, kInstalledTo, nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
                before_ = Saved{type, std::vector<BYTE>(data.begin(), data.begin() + size)};
        }
        RegCloseKey(key);
    }
    ~InstallerRegistry() {
        if (before_)
            write(before_->type, before_->data.data(), static_cast<DWORD>(before_->data.size()));
        else
            remove();
    }
    InstallerRegistry(const InstallerRegistry&) = delete;
    InstallerRegistry& operator=(const InstallerRegistry&) = delete;

    // The installation folder as the installer registers it (REG_SZ).
    bool registerFolder(const std::wstring& folder) {
        return write(REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    bool write(DWORD type, const BYTE* data, DWORD size) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return false;
        const bool ok = RegSetValueExW(key, kInstalledTo, 0, type, data, size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    // No installation registered (the key may stay, without the value).
    void remove() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
        RegDeleteValueW(key, kInstalledTo);
        RegCloseKey(key);
    }

private:
    struct Saved {
        DWORD type;
        std::vector<BYTE> data;
    };
    std::optional<Saved> before_;
};

}  // namespace r3test
