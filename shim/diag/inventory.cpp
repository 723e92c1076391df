// The start-up inventory of the installation and the system, and the module map: what a
// reader of a user's log needs to know about the machine without asking for files.
#include "shim/diag/runtime_log.h"

#include "shim/diag/log_format.h"

#include <tlhelp32.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// System functions that may be absent are looked up at run time, so a missing one changes a log
// line instead of keeping the module from loading.
void log_system(diag_runtime_log& log) {
    struct os_version {
        ULONG size, major, minor, build, platform;
        WCHAR service_pack[128];
    };
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    using rtl_get_version_fn = LONG(WINAPI*)(os_version*);
    auto rtl_get_version = ntdll ? reinterpret_cast<rtl_get_version_fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
    os_version v{};
    // The call reads this size to know which structure it is given, so it must be set first.
    v.size = sizeof v;
    if (rtl_get_version && rtl_get_version(&v) == 0) {
        char sp[400];
        diag_utf8(v.service_pack, sp, sizeof sp);
        log.log("INFO", "os", "RtlGetVersion=%lu.%lu build=%lu servicepack=%s", v.major, v.minor, v.build, sp);
    } else {
        log.log("WARN", "os", "RtlGetVersion unavailable");
    }
    using wine_version_fn = const char*(CDECL*)();
    // Only Wine's ntdll exports this function; on Windows the lookup gives null and no line is
    // written.
    if (auto wine_version = ntdll ? reinterpret_cast<wine_version_fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version"))) : nullptr)
        log.log("INFO", "os.wine", "Wine runtime version=%s", wine_version());

    SYSTEM_INFO si;
    // The native variant reports the machine's own architecture, where GetSystemInfo would
    // describe the emulated 32-bit one to a WOW64 process.
    GetNativeSystemInfo(&si);
    BOOL wow64 = FALSE;
    using is_wow64_fn = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (auto is_wow64 = reinterpret_cast<is_wow64_fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process"))))
        if (!is_wow64(GetCurrentProcess(), &wow64)) wow64 = FALSE;
    log.log("INFO", "system", "process-bits=%u native-architecture=%u wow64=%u processors=%lu", 32u,
            static_cast<unsigned>(si.wProcessorArchitecture), wow64 ? 1u : 0u,
            static_cast<unsigned long>(si.dwNumberOfProcessors));

    HMODULE user = GetModuleHandleW(L"user32.dll");
    unsigned dpi = 0;
    // Three states: -1 when the function cannot be found, otherwise 0 or 1 as it answered.
    int aware = -1;
    using dpi_fn = UINT(WINAPI*)();
    using aware_fn = BOOL(WINAPI*)();
    if (user) {
        if (auto get_dpi = reinterpret_cast<dpi_fn>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForSystem")))) dpi = get_dpi();
        if (auto is_aware = reinterpret_cast<aware_fn>(reinterpret_cast<void*>(GetProcAddress(user, "IsProcessDPIAware"))))
            aware = is_aware() ? 1 : 0;
    }
    log.log("INFO", "display.dpi",
            "system-dpi=%u (0=unavailable; awareness-dependent) process-aware=%d (-1=unavailable) screen=%dx%d", dpi,
            aware, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void log_driver_values(diag_runtime_log& log, const char* device_key) {
    // The adapter's key comes as a full registry path; it is opened relative to the machine.
    const char* rel = device_key;
    static const char prefix[] = "\\Registry\\Machine\\";
    // Compared without case. For example, \Registry\Machine\System\Video becomes System\Video; a
    // path without the prefix is used as it stands.
    if (_strnicmp(rel, prefix, sizeof prefix - 1) == 0) rel += sizeof prefix - 1;
    HKEY key;
    LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, rel, 0, KEY_READ, &key);
    if (r != ERROR_SUCCESS) {
        log.log("INFO", "display.driver", "registry-unavailable win32=%ld", r);
        return;
    }
    for (const char* name : {"DriverVersion", "DriverDate", "ProviderName", "DriverDesc", "InstalledDisplayDrivers"}) {
        char value[512] = {};
        // Registry strings may be stored without a terminator. Holding back two bytes of the
        // zeroed buffer guarantees that the text ends.
        DWORD type = 0, size = sizeof value - 2;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS) {
            // A missing or oversized value is logged as empty, and the loop goes on with the next
            // name.
            value[0] = 0;
        } else if (type == REG_MULTI_SZ) {
            // Turns the separators into semicolons but keeps the last byte as terminator: the five
            // bytes a, 0, b, 0, 0 become "a;b;". Writing the test as i + 1 < size also keeps a
            // size of 0 from wrapping.
            for (DWORD i = 0; i + 1 < size; ++i)
                if (!value[i]) value[i] = ';';
        } else if (type == REG_DWORD) {
            DWORD d;
            // The number is copied out first because the next statement prints its text over the
            // same buffer.
            std::memcpy(&d, value, sizeof d);
            std::snprintf(value, sizeof value, "%lu", static_cast<unsigned long>(d));
        } else if (type != REG_SZ && type != REG_EXPAND_SZ) {
            std::snprintf(value, sizeof value, "<type %lu>", static_cast<unsigned long>(type));
        }
        log.log("INFO", "display.driver", "%s=%s", name, value);
    }
    RegCloseKey(key);
}

void log_displays(diag_runtime_log& log) {
    // Stops at the first index without an adapter, and after 16 at the latest.
    for (DWORD i = 0; i < 16; ++i) {
        DISPLAY_DEVICEA d{};
        d.cb = sizeof d;
        if (!EnumDisplayDevicesA(nullptr, i, &d, 0)) break;
        log.log("INFO", "display.adapter", "index=%lu name=%s description=%s id=%s flags=0x%08lx",
                static_cast<unsigned long>(i), d.DeviceName, d.DeviceString, d.DeviceID,
                static_cast<unsigned long>(d.StateFlags));
        // The current mode is queried only for adapters that are part of the desktop; driver
        // values are logged for the others as well.
        if (d.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) {
            DEVMODEA m{};
            m.dmSize = sizeof m;
            if (EnumDisplaySettingsA(d.DeviceName, ENUM_CURRENT_SETTINGS, &m))
                log.log("INFO", "display.mode", "adapter=%s width=%lu height=%lu bpp=%lu hz=%lu position=%ld,%ld",
                        d.DeviceName, m.dmPelsWidth, m.dmPelsHeight, m.dmBitsPerPel, m.dmDisplayFrequency,
                        m.dmPosition.x, m.dmPosition.y);
        }
        log_driver_values(log, d.DeviceKey);
    }
}

// SHA-256 of an open file, read in blocks; false with the Windows error on failure.
bool hash_file(HANDLE file, char (&hex)[65], DWORD& error) {
    // Both handles start at zero so that the cleanup below can tell which of them were created
    // when setup fails halfway.
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    bool ok = CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
              CryptCreateHash(prov, CALG_SHA_256, 0, 0, &hash);
    // Static storage keeps the block off the stack, and thread_local gives each thread its own, so
    // concurrent hashes do not overwrite each other's data.
    static thread_local BYTE block[diag_hash_block];
    // A successful read of zero bytes marks the end of the file, so an empty file yields the hash
    // of no data rather than an error.
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) ok = false;
        else if (got == 0) break;
        else if (!CryptHashData(hash, block, got, 0)) ok = false;
    }
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (ok && !CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) ok = false;
    // Taken before the cleanup calls, which could replace the last error.
    error = ok ? 0 : GetLastError();
    if (hash) CryptDestroyHash(hash);
    if (prov) CryptReleaseContext(prov, 0);
    // Each step writes two digits and a terminator that the next step overwrites. The last starts
    // at index 62 and ends at 64, filling the 65 characters exactly.
    if (ok)
        for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return ok;
}

// Writes one line for the name whatever the outcome. `folder` must already end with a backslash,
// since the two are simply joined.
void log_file_entry(diag_runtime_log& log, const wchar_t* folder, const char* name) {
    wchar_t path[MAX_PATH + 64];
    int n = std::swprintf(path, sizeof path / sizeof path[0], L"%ls%hs", folder, name);
    // Zero or less covers a failed or overflowing format. The limit is MAX_PATH even though the
    // buffer is larger.
    if (n <= 0 || n >= MAX_PATH) {
        log.log("WARN", "file", "name=%s path-too-long", name);
        return;
    }
    // Sharing read, write and delete lets other programs go on using the file. The reparse flag
    // opens a link itself rather than its target, and the backup flag lets a directory open, so
    // both can be reported as skipped below.
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        log.log("INFO", "file", "name=%s unavailable win32=%lu", name, static_cast<unsigned long>(GetLastError()));
        return;
    }
    BY_HANDLE_FILE_INFORMATION before{}, after{};
    if (!GetFileInformationByHandle(f, &before)) {
        log.log("WARN", "file", "name=%s hash-unavailable win32=%lu", name, static_cast<unsigned long>(GetLastError()));
    } else if (before.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        log.log("WARN", "file", "name=%s skipped-reparse-or-directory", name);
    } else {
        unsigned long long size = (static_cast<unsigned long long>(before.nFileSizeHigh) << 32) | before.nFileSizeLow;
        char hex[65];
        DWORD error = 0;
        // Checked before any reading, so a huge file costs no start-up time.
        if (size > diag_hash_limit) {
            log.log("WARN", "file", "name=%s size=%llu skipped-size-limit", name, size);
        } else if (!hash_file(f, hex, error)) {
            log.log("WARN", "file", "name=%s hash-unavailable win32=%lu", name, static_cast<unsigned long>(error));
        } else {
            // Size and write time are compared again after hashing. If either changed, or the
            // second query fails, the hash is still logged, but as a warning marked unstable.
            bool stable = GetFileInformationByHandle(f, &after) && after.nFileSizeHigh == before.nFileSizeHigh &&
                          after.nFileSizeLow == before.nFileSizeLow &&
                          CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime) == 0;
            log.log(stable ? "INFO" : "WARN", "file", "name=%s size=%llu sha256=%s stable-during-read=%s", name, size,
                    hex, stable ? "yes" : "no");
        }
    }
    CloseHandle(f);
}

}  // namespace

// System and display lines come first and do not depend on `folder`; a null, empty or overlong
// folder only leaves out the file entries.
void diag_runtime_log::inventory(const wchar_t* folder) {
    diag_keep_last_error keep;
    if (!is_open()) return;
    log_system(*this);
    log_displays(*this);
    wchar_t dir[MAX_PATH] = {};
    std::size_t len = folder ? std::wcslen(folder) : 0;
    // Leaves room for an added backslash and the terminator: with MAX_PATH at 260, the longest
    // accepted folder has 258 characters.
    if (len == 0 || len >= MAX_PATH - 1) return;
    std::wcscpy(dir, folder);
    if (dir[len - 1] != L'\\') std::wcscat(dir, L"\\");
    // One UTF-16 unit needs at most three bytes in UTF-8, plus one for the terminator.
    char root[MAX_PATH * 3 + 1];
    diag_utf8(dir, root, sizeof root);
    log("INFO", "inventory", "root=%s fixed-allowlist no-save-scan", root);
    for (std::size_t i = 0; i < diag_inventory_file_count; ++i) log_file_entry(*this, dir, diag_inventory_files[i]);
}

// Writes the begin and end lines even when the snapshot fails; the end line then reports a count
// of 0 after the error line.
void diag_runtime_log::modules() {
    diag_keep_last_error keep;
    if (!is_open()) return;
    log("INFO", "modules.begin", "current-process module map limit=%u", diag_module_limit);
    HANDLE snap = INVALID_HANDLE_VALUE;
    // The snapshot fails with ERROR_BAD_LENGTH while the module list is changing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Process id 0 means the calling process.
        snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
        // Only ERROR_BAD_LENGTH is worth another try; success or a different error leaves the loop
        // at once.
        if (snap != INVALID_HANDLE_VALUE || GetLastError() != ERROR_BAD_LENGTH) break;
    }
    unsigned count = 0;
    bool truncated = false;
    if (snap == INVALID_HANDLE_VALUE) {
        error("modules.snapshot", GetLastError());
    } else {
        MODULEENTRY32W m{};
        // Module32FirstW fails unless the size is set beforehand.
        m.dwSize = sizeof m;
        BOOL more = Module32FirstW(snap, &m);
        while (more) {
            // Tested only when another module is waiting, so a process with exactly the limit is
            // not reported as truncated.
            if (count == diag_module_limit) {
                truncated = true;
                break;
            }
            char name[MAX_PATH * 3 + 1];
            diag_utf8(m.szModule, name, sizeof name);
            log("INFO", "module", "name=%s base=0x%08lx size=%lu", name,
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(m.modBaseAddr)),
                static_cast<unsigned long>(m.modBaseSize));
            ++count;
            more = Module32NextW(snap, &m);
        }
        // `more` is still true after a truncated walk, so the last error is examined only when the
        // enumeration itself ended. ERROR_NO_MORE_FILES is its normal end.
        if (!more && GetLastError() != ERROR_NO_MORE_FILES) error("modules.enumerate", GetLastError());
        CloseHandle(snap);
    }
    log("INFO", "modules.end", "count=%u truncated=%s", count, truncated ? "yes" : "no");
}
