/*
 * Backs the seams of background_overrides with Win32 files and the hd_render functions, and keeps
 * the one instance that both entry points share. asset_override_init fills it from the manifest,
 * and asset_override_texture then looks up each loaded texture in it. Both entry points put the
 * thread's last error back before returning, so the file and log calls in between do not show to
 * the code around them.
 */
#include "shim/assets/asset_override.h"

#include "shim/core/hook_seams.h"
#include "shim/diag/detail_log.h"

#include <windows.h>

#include <string>

namespace {

// The first call measures and the second converts. Invalid UTF-8 and an empty input both give an
// empty result, which open() treats as a failure.
std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Owns the handle from construction on. All methods share one file position.
class win32_file : public asset_file {
public:
    explicit win32_file(HANDLE h) : h_(h) {}
    ~win32_file() override { CloseHandle(h_); }
    bool size(std::uint64_t& out) override {
        LARGE_INTEGER zero{}, end{};
        // Measures by moving to the end, so a caller must seek before it reads again.
        if (!SetFilePointerEx(h_, zero, &end, FILE_END) || end.QuadPart < 0) return false;
        out = static_cast<std::uint64_t>(end.QuadPart);
        return true;
    }
    bool seek(std::uint64_t position) override {
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(position);
        // A larger position would turn negative in the signed QuadPart, so it is refused before
        // the call.
        return position <= 0x7FFFFFFFFFFFFFFFull && SetFilePointerEx(h_, to, nullptr, FILE_BEGIN);
    }
    bool read(void* buffer, std::size_t n, std::size_t& got) override {
        DWORD done = 0;
        // ReadFile takes a 32-bit count, so one call asks for at most 0x10000000 bytes (256 MiB).
        // The caller must go by `got`, which may be less than `n` and is 0 at the end of the file.
        const DWORD ask = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
        if (!ReadFile(h_, buffer, ask, &done, nullptr)) return false;
        got = done;
        return true;
    }
    bool identity(asset_file_identity& out) override {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(h_, &info)) return false;
        out.volume = info.dwVolumeSerialNumber;
        // The shift binds tighter than the "or": high 1 and low 2 give 0x100000002.
        out.index = std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
        out.size = std::uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
        out.write_time = std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
        return true;
    }

private:
    HANDLE h_;
};

class win32_files : public asset_files {
public:
    std::unique_ptr<asset_file> open(const std::string& path) override {
        std::wstring w = wide(path);
        if (w.empty()) return nullptr;
        // Full sharing: the launcher or an editor may hold the file; the identity check of
        // the reader catches a file replaced meanwhile.
        HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<win32_file>(h);
    }
};

// Holds no state of its own, so a fresh one on the stack serves each texture call.
class shadow_registry : public asset_registry {
public:
    int texture_size(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) override {
        return hd_render_texture_size(texture, &width, &height);
    }
    int replace_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                        std::uint32_t pitch) override {
        return hd_render_replace_texture(texture, pixels, width, height, pitch);
    }
    void forget(std::uint32_t texture) override { hd_render_forget(texture); }
};

background_overrides& overrides() {
    // Never deleted, so a texture call that arrives during process exit still finds a live object.
    static background_overrides* const state = new background_overrides();  // lives until the process ends
    return *state;
}

}  // namespace

asset_files& asset_win32_files() {
    static win32_files files;
    return files;
}

std::string asset_exe_path() {
    wchar_t exe[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH + 1);
    std::string path;
    // A truncated path returns the full buffer size, MAX_PATH + 1, so that value counts as a
    // failure and the result stays empty.
    if (n > 0 && n <= MAX_PATH) {
        // One UTF-16 unit needs at most 3 bytes in UTF-8, so the longest accepted path, 260 units,
        // takes at most 780 of these 781 bytes.
        char utf8[MAX_PATH * 3 + 1];
        int m = WideCharToMultiByte(CP_UTF8, 0, exe, static_cast<int>(n), utf8, sizeof utf8, nullptr, nullptr);
        if (m > 0) path.assign(utf8, static_cast<std::size_t>(m));
    }
    return path;
}

unsigned asset_override_init(r3_log_stream* log) {
    const DWORD entry = GetLastError();
    unsigned entries = overrides().init(asset_exe_path(), asset_win32_files(), [log](const std::string& line) {
        r3_log(log, "%s", line.c_str());
    });
    r3_log_flush(log);
    SetLastError(entry);
    return entries;
}

int asset_override_texture(const char* name, std::uint32_t texture) {
    const DWORD entry = GetLastError();
    shadow_registry registry;
    int result = overrides().texture(name, texture, asset_win32_files(), registry);
    SetLastError(entry);
    return result;
}
