#include "shim/diag/log_file.h"

#include "shim/diag/log_path.h"

#include <cwchar>
#include <string_view>

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD final_size = MAX_PATH + 16;

std::u16string_view view(const wchar_t* s, std::size_t n) { return {reinterpret_cast<const char16_t*>(s), n}; }

DWORD final_path(HANDLE h, wchar_t (&out)[final_size]) {
    DWORD n = GetFinalPathNameByHandleW(h, out, final_size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= final_size) {
        out[0] = 0;
        return 0;
    }
    return n;
}

// True when the handle reached `path` itself: its final path is the final path of the
// folder named in `path` plus the file name. Anything not provable counts as a link.
bool is_the_named_file(HANDLE h, const wchar_t* path, wchar_t (&reached)[final_size]) {
    DWORD n = final_path(h, reached);
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    if (n == 0 || !slash || slash == path) return false;
    wchar_t folder[final_size];
    std::size_t folder_length = static_cast<std::size_t>(slash - path);
    if (folder_length + 2 > final_size) return false;
    std::wmemcpy(folder, path, folder_length);
    // "C:" alone would name the drive's current folder; the root is meant.
    if (folder_length == 2 && folder[1] == L':') folder[folder_length++] = L'\\';
    folder[folder_length] = 0;
    HANDLE d = CreateFileW(folder, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (d == INVALID_HANDLE_VALUE) return false;
    wchar_t folder_final[final_size];
    DWORD m = final_path(d, folder_final);
    CloseHandle(d);
    return m > 0 && diag_final_path_is(view(reached, n), view(folder_final, m), view(slash + 1, std::wcslen(slash + 1)));
}

diag_file_result checked(HANDLE h, const wchar_t* path) {
    diag_file_result r;
    if (is_the_named_file(h, path, r.reached)) {
        r.status = diag_file_status::opened;
        r.handle = h;
    } else {
        CloseHandle(h);
        r.status = diag_file_status::link;
    }
    return r;
}

// What stands at `path` when creating it new failed with "exists": the file itself, a
// link to another file, or a dangling link (which cannot be opened at all).
diag_file_result probe(const wchar_t* path) {
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        diag_file_result r;
        DWORD e = GetLastError();
        r.status = e == ERROR_FILE_NOT_FOUND ? diag_file_status::link : diag_file_status::failed;
        return r;
    }
    diag_file_result r = checked(h, path);
    if (r.status == diag_file_status::opened) {
        CloseHandle(r.handle);
        r.handle = INVALID_HANDLE_VALUE;
        r.status = diag_file_status::failed;
    }
    return r;
}

}  // namespace

diag_file_result diag_open_file(const wchar_t* path, DWORD access, DWORD share, DWORD flags, diag_file_mode mode) {
    // Creating with OPEN_ALWAYS or CREATE_ALWAYS would follow a dangling link and make
    // its target; CREATE_NEW does not. An existing file is opened without truncation,
    // checked, and only then emptied.
    if (mode != diag_file_mode::fresh) {
        HANDLE h = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            diag_file_result r = checked(h, path);
            if (r.status == diag_file_status::opened && mode == diag_file_mode::truncate) {
                LARGE_INTEGER zero{};
                if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
                    CloseHandle(h);
                    r.handle = INVALID_HANDLE_VALUE;
                    r.status = diag_file_status::failed;
                }
            }
            return r;
        }
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return {};
    }
    HANDLE h = CreateFileW(path, access, share, nullptr, CREATE_NEW, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return checked(h, path);
    DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return {};
    if (mode == diag_file_mode::fresh) return probe(path);
    // Made by someone else in between (another game taking the same slot; then it is new
    // and empty), or a dangling link: one more plain open tells them apart.
    h = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return checked(h, path);
    diag_file_result r;
    r.status = GetLastError() == ERROR_FILE_NOT_FOUND ? diag_file_status::link : diag_file_status::failed;
    return r;
}

diag_rename_status diag_rename_file(const wchar_t* from, const wchar_t* to, wchar_t (*reached)[MAX_PATH + 16]) {
    // Renaming a file link under Wine moves the file it points to into our folder; the
    // source is therefore proved first. A link as the destination is replaced as a link.
    HANDLE h = CreateFileW(from, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
            // Absent, or a dangling link (which a rename would not move either).
            return diag_rename_status::missing;
        }
        return diag_rename_status::failed;
    }
    diag_file_result r = checked(h, from);
    if (r.status != diag_file_status::opened) {
        if (reached) std::wcscpy(*reached, r.reached);
        return diag_rename_status::link;
    }
    CloseHandle(r.handle);
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return diag_rename_status::renamed;
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? diag_rename_status::missing
                                                                  : diag_rename_status::failed;
}
