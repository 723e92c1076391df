#pragma once
// Opening and renaming the shim's log files without ever going through a link. Under
// Wine a Unix link to a file is indistinguishable from a plain file by its attributes,
// opening it for writing (or creating through a dangling one) reaches the file it points
// to, and renaming it moves that file instead of the link. So every log file is proved to
// be the file named, by the final path of an opened handle, before anything is written,
// truncated or renamed.
#include <windows.h>

enum class diag_file_status {
    opened,   // the handle is the named file itself
    failed,   // could not be opened or created (in use, no access ...); nothing done
    link,     // the name is a link, or a dangling one: left alone
};

enum class diag_file_mode {
    keep,      // open an existing file as it is, or create it
    truncate,  // the same, then empty it (only after the check)
    fresh,     // create it new; an existing file fails
};

struct diag_file_result {
    diag_file_status status = diag_file_status::failed;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // For a link: what it reached ("" for a dangling link or when unknown).
    wchar_t reached[MAX_PATH + 16] = {};
};

// Opens `path` (a full path; its folder is the part before the last backslash).
diag_file_result diag_open_file(const wchar_t* path, DWORD access, DWORD share, DWORD flags, diag_file_mode mode);

// Result of a rename that refuses to move a link's target.
enum class diag_rename_status { renamed, missing, link, failed };
diag_rename_status diag_rename_file(const wchar_t* from, const wchar_t* to, wchar_t (*reached)[MAX_PATH + 16] = nullptr);
