/*
 * Keeps the process's runtime log and its crash sidecar in one numbered slot of files. Opening
 * looks for a slot whose lock file it can hold, in the given folder or under the temporary folder,
 * moves the older files on and creates new ones. From then on a line is formatted without a lock
 * and written, rotated and flushed under log_lock. Exceptions take a separate way to the sidecar,
 * guarded by crash_busy, so the handler does not depend on log_lock. The free functions at the end
 * forward to a single object, and opening has to come before enabling the crash handler.
 */
#include "shim/diag/runtime_log.h"

#include "shim/diag/log_file.h"
#include "shim/diag/log_format.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

namespace {

// SYSTEMTIME also carries a day of the week, which is skipped; the order must match the fields of
// utc_time.
utc_time now_utc() {
    SYSTEMTIME s;
    GetSystemTime(&s);
    return {s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wMilliseconds};
}

// When the text does not fit, swprintf returns a negative number, so false covers overflow too and
// `out` must then not be used.
bool join(wchar_t (&out)[MAX_PATH], const wchar_t* a, const wchar_t* b) {
    int n = std::swprintf(out, MAX_PATH, L"%ls%ls", a, b);
    return n > 0 && n < MAX_PATH;
}

bool is_directory(const wchar_t* path) {
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A vectored handler gets no user pointer, so the log it serves is found through this variable. It
// also limits the process to one log object with a handler.
diag_runtime_log* crash_target = nullptr;

LONG CALLBACK exception_trampoline(EXCEPTION_POINTERS* info) {
    if (diag_runtime_log* log = crash_target) log->exception_note(info);
    // The game's own exception handling must see the exception exactly as before.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The length -1 makes the conversion include the terminating zero. A null text and a buffer that
// is too small both end in the placeholder, so `out` is a terminated string either way.
void diag_utf8(const wchar_t* text, char* out, std::size_t capacity) {
    int n = text ? WideCharToMultiByte(CP_UTF8, 0, text, -1, out, static_cast<int>(capacity), nullptr, nullptr) : 0;
    if (n <= 0) std::snprintf(out, capacity, "%s", "<path/text too long>");
}

diag_runtime_log::diag_runtime_log() { InitializeSRWLock(&log_lock); }

diag_runtime_log::~diag_runtime_log() {
    // The handler goes first, so that a later exception does not reach for a crash file that is
    // being closed.
    if (exception_cookie) {
        RemoveVectoredExceptionHandler(exception_cookie);
        if (crash_target == this) crash_target = nullptr;
    }
    // The slot lock is last in the list: the slot becomes free for another process after its files
    // are closed.
    for (HANDLE h : {log_file, crash_file, slot_lock})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// link_seen is reset for every slot while link_path is not, so a link met in the preferred folder
// is still known when the log ends up in the temporary one.
void diag_runtime_log::note_link(const wchar_t* path, const wchar_t* reached) {
    link_seen = true;
    if (link_path[0]) return;  // the first one is reported
    std::wcsncpy(link_path, path, MAX_PATH - 1);
    std::wcsncpy(link_reached, reached && reached[0] ? reached : L"<dangling>", MAX_PATH + 15);
}

bool diag_runtime_log::rotate_file(const wchar_t* from, const wchar_t* to) {
    // A replacing rename that reaches the disk; a missing source is fine. A link is never
    // renamed: under Wine that would move the file it points to into this folder.
    wchar_t reached[MAX_PATH + 16] = {};
    diag_rename_status s = diag_rename_file(from, to, &reached);
    if (s == diag_rename_status::link) note_link(from, reached);
    return s == diag_rename_status::renamed || s == diag_rename_status::missing;
}

// Expects base_path to be set, log_file to be closed and log_lock to be held. The members change
// only after the new file is open; on false log_file is still invalid.
bool diag_runtime_log::rotate_and_create() {
    wchar_t log[MAX_PATH], first[MAX_PATH], second[MAX_PATH];
    if (!join(log, base_path, L".log") || !join(first, base_path, L".1.log") || !join(second, base_path, L".2.log"))
        return false;
    // The older file moves first: ".1.log" to ".2.log", then ".log" to ".1.log". In the other
    // order the replacing rename would overwrite ".1.log" before it was kept.
    if (!rotate_file(first, second) || !rotate_file(log, first)) return false;
    diag_file_result r = diag_open_file(log, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL,
                                        diag_file_mode::fresh);
    if (r.status == diag_file_status::link) note_link(log, r.reached);
    if (r.status != diag_file_status::opened) return false;
    log_file = r.handle;
    log_bytes = 0;
    std::wcscpy(current_path, log);
    return true;
}

// Slot 0 of component "game" uses "game.s0.lock", "game.s0.log" and "game.s0.crash.log" in the
// folder. `opened` promises the lock and the log but not the sidecar. On the other outcomes the
// handles taken here are closed again, so the next slot can be tried.
diag_runtime_log::slot_outcome diag_runtime_log::open_slot(const wchar_t* folder, unsigned slot) {
    wchar_t base[MAX_PATH], lock[MAX_PATH], log[MAX_PATH], crash[MAX_PATH];
    int n = std::swprintf(base, MAX_PATH, L"%ls\\%hs.s%d", folder, component_name, static_cast<int>(slot));
    if (n <= 0 || n >= MAX_PATH || !join(lock, base, L".lock") || !join(log, base, L".log") ||
        !join(crash, base, L".crash.log"))
        return slot_outcome::failed;
    // Cleared here so that a link seen in an earlier slot does not decide the outcome of this one.
    link_seen = false;
    // The slot lock is held with no sharing for the process's life: it is what keeps two
    // game processes out of each other's files. It is never created through a dangling
    // link (that would make a file wherever the link points).
    diag_file_result locked = diag_open_file(lock, GENERIC_READ | GENERIC_WRITE, 0,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, diag_file_mode::keep);
    if (locked.status == diag_file_status::link) {
        note_link(lock, locked.reached);
        return slot_outcome::link;
    }
    if (locked.status != diag_file_status::opened) return slot_outcome::failed;
    HANDLE h = locked.handle;
    BY_HANDLE_FILE_INFORMATION info;
    // Asked of the open handle and not of the path, so the answer is about the very file that is
    // now locked.
    if (!GetFileInformationByHandle(h, &info)) {
        CloseHandle(h);
        return slot_outcome::failed;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A Windows link, opened as itself.
        CloseHandle(h);
        note_link(lock, L"<reparse point>");
        return slot_outcome::link;
    }
    // rotate_and_create builds its names from base_path, so it has to be set before the call and
    // is cleared again when that fails.
    std::wcscpy(base_path, base);
    if (!rotate_and_create()) {
        CloseHandle(h);
        base_path[0] = 0;
        return link_seen ? slot_outcome::link : slot_outcome::failed;
    }
    wchar_t previous_crash[MAX_PATH];
    // Failing to move or create the sidecar does not fail the slot; crash_file just stays invalid.
    // One earlier generation of crash notes is kept.
    if (join(previous_crash, base, L".crash.1.log") && rotate_file(crash, previous_crash)) {
        diag_file_result c = diag_open_file(crash, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, diag_file_mode::fresh);
        if (c.status == diag_file_status::link) note_link(crash, c.reached);
        if (c.status == diag_file_status::opened) {
            crash_file = c.handle;
            std::wcscpy(crash_path_, crash);
        }
    }
    // A link met while making the main log has already returned above, so at this point it was one
    // of the two crash files.
    if (link_seen) {
        // A link beside the log in this folder: someone means the log to write elsewhere.
        // The slot is given up as a whole, the log files made here are left empty.
        for (HANDLE* f : {&log_file, &crash_file}) {
            if (*f != INVALID_HANDLE_VALUE) CloseHandle(*f);
            *f = INVALID_HANDLE_VALUE;
        }
        CloseHandle(h);
        base_path[0] = current_path[0] = crash_path_[0] = 0;
        return slot_outcome::link;
    }
    // Ownership of the lock handle passes to the object here; every earlier return after the lock
    // was opened has closed it.
    slot_lock = h;
    return slot_outcome::opened;
}

bool diag_runtime_log::open(const wchar_t* folder, const char* component, const char* label) {
    diag_keep_last_error keep;
    AcquireSRWLockExclusive(&log_lock);
    // There is one attempt per object. Later calls ignore their arguments and report whether the
    // log is open now, which can be false after a write error.
    if (open_attempted) {
        bool open = log_file != INVALID_HANDLE_VALUE;
        ReleaseSRWLockExclusive(&log_lock);
        return open;
    }
    open_attempted = true;
    const char* location = "preferred";
    // With a null or refused component no file is touched, not even in the temporary folder, and
    // the result is false.
    if (component && diag_valid_component(component)) {
        std::snprintf(component_name, sizeof component_name, "%s", component);
        wchar_t dir[MAX_PATH] = {};
        std::size_t len = folder ? std::wcslen(folder) : 0;
        if (len > 0 && len < MAX_PATH) {
            std::wcscpy(dir, folder);
            // The folder may come with its trailing backslash; the slot names add their own.
            if (len > 1 && (dir[len - 1] == L'\\' || dir[len - 1] == L'/')) dir[len - 1] = 0;
        }
        bool preferred = dir[0] && is_directory(dir);
        if (preferred) {
            // A link among the log files of the preferred folder sends the whole log to
            // the temporary folder: the other slots there are just as reachable by it.
            for (unsigned slot = 0; slot < diag_slots; ++slot) {
                // A slot that fails, for example because another process holds its lock, leads on
                // to the next one. When all of them fail without a link, `preferred` stays true,
                // so the temporary folder is not tried and the log stays closed.
                slot_outcome o = open_slot(dir, slot);
                if (o == slot_outcome::opened) break;
                if (o == slot_outcome::link) {
                    preferred = false;
                    break;
                }
            }
        }
        if (!preferred) {
            location = "TEMP\\R3HD";
            wchar_t temp[MAX_PATH];
            DWORD n = GetTempPathW(MAX_PATH, temp);
            dir[0] = 0;
            // GetTempPathW returns the folder with its trailing backslash, so the name is joined
            // on without one.
            if (n > 0 && n < MAX_PATH && join(dir, temp, L"R3HD")) {
                // After the first run the folder is already there, which is the normal case and
                // not an error.
                if (!CreateDirectoryW(dir, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) dir[0] = 0;
            } else {
                dir[0] = 0;
            }
            if (dir[0])
                for (unsigned slot = 0; slot < diag_slots; ++slot)
                    if (open_slot(dir, slot) == slot_outcome::opened) break;
        }
    }
    // Read while the lock is still held, as another thread's failing write may close the file
    // right after it is released.
    bool open = log_file != INVALID_HANDLE_VALUE;
    bool sidecar = crash_file != INVALID_HANDLE_VALUE;
    // Must come before the log calls below: they take the same lock, and an SRW lock cannot be
    // acquired twice by one thread.
    ReleaseSRWLockExclusive(&log_lock);
    if (open) {
        std::string recorded = diag_component_label(label ? label : "");
        // One UTF-16 unit takes at most three UTF-8 bytes, so the longest path and its terminating
        // zero fit.
        char path_text[MAX_PATH * 3 + 1];
        diag_utf8(current_path, path_text, sizeof path_text);
        log("INFO", "session.begin", "component=%s location=%s path=%s limit=%u slots=%u previous_files=2",
            recorded.c_str(), location, path_text, static_cast<unsigned>(diag_file_limit), diag_slots);
        log("INFO", "privacy",
            "Explicit named binary/config/receipt metadata only; no saves, file contents, memory dumps or automatic "
            "uploads. Exception records are FIRST-CHANCE, not necessarily fatal.");
        if (!sidecar) log("WARN", "exception.init", "Exception sidecar unavailable; normal logging remains active.");
        // Reached when a link was refused but another place worked, such as the temporary folder;
        // without an open log there is nowhere to report it.
        if (link_path[0]) {
            char named[MAX_PATH * 3 + 1], reached[(MAX_PATH + 16) * 3 + 1];
            diag_utf8(link_path, named, sizeof named);
            diag_utf8(link_reached, reached, sizeof reached);
            log("WARN", "log-link", "refused path=%s reached=%s; log files are never written through a link", named,
                reached);
        }
    }
    return open;
}

bool diag_runtime_log::is_open() {
    AcquireSRWLockShared(&log_lock);
    bool open = log_file != INVALID_HANDLE_VALUE;
    ReleaseSRWLockShared(&log_lock);
    return open;
}

// The caller holds log_lock exclusively, since the handle, the byte count and the files themselves
// may change here.
void diag_runtime_log::write_line_locked(const char* line, std::size_t length, bool flush) {
    if (log_file == INVALID_HANDLE_VALUE) return;
    // Checked before the write, so a line is never split over two files. The handle is marked
    // invalid first: if the rotation fails, this line and all later ones are dropped at the test
    // above.
    if (diag_needs_rotation(log_bytes, length)) {
        CloseHandle(log_file);
        log_file = INVALID_HANDLE_VALUE;
        if (!rotate_and_create()) return;
    }
    DWORD written = 0;
    if (!WriteFile(log_file, line, static_cast<DWORD>(length), &written, nullptr) || written != length) {
        // A log that cannot be written is closed for good rather than retried per line.
        CloseHandle(log_file);
        log_file = INVALID_HANDLE_VALUE;
        return;
    }
    // Counts complete lines only, as a short write has closed the file above.
    log_bytes += written;
    if (flush) {
        FlushFileBuffers(log_file);
        ++flush_count;
    }
}

void diag_runtime_log::write(const char* level, const char* stage, const char* format, va_list args) {
    diag_keep_last_error keep;
    char message[diag_message_limit + 1];
    int n = format ? std::vsnprintf(message, sizeof message, format, args) : 0;
    if (n < 0) n = 0;
    // vsnprintf returns the length it wanted, not what it stored. For 5000 wanted bytes `have` is
    // 3199, the view stays inside the buffer, and the full 5000 is passed on so that the line is
    // marked as truncated.
    std::size_t have = static_cast<std::size_t>(n) < diag_message_limit ? static_cast<std::size_t>(n) : diag_message_limit;
    bool truncated = false;
    std::string text = diag_message_text(std::string_view(message, have), static_cast<std::size_t>(n), truncated);
    std::string line = diag_format_line(now_utc(), GetCurrentProcessId(), GetCurrentThreadId(), level, stage, text,
                                        truncated);
    // An empty string means the line could not be built within its limits; it is dropped, not
    // shortened.
    if (line.empty()) return;
    // A null level becomes "", which is not "INFO", so such a line is flushed.
    bool flush = diag_line_flushes(level ? level : "", stage ? stage : "");
    // Formatting is done by now, so threads wait for each other only during the write. Lines stand
    // in the order the lock was taken, and their times may be slightly out of order.
    AcquireSRWLockExclusive(&log_lock);
    write_line_locked(line.data(), line.size(), flush);
    ReleaseSRWLockExclusive(&log_lock);
}

void diag_runtime_log::log(const char* level, const char* stage, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(level, stage, format, args);
    va_end(args);
}

void diag_runtime_log::error(const char* stage, DWORD error) {
    diag_keep_last_error keep;
    wchar_t text[512];
    // 512 UTF-16 units need at most 1536 UTF-8 bytes, which this buffer holds. The text stays as
    // it is when the system knows no message for the code.
    char message[1600] = "No system message available";
    // No arguments are passed, so inserts such as %1 in a system message have to be left alone.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             512, nullptr);
    if (n > 0) {
        while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
        // Cuts off the line end that system messages carry, which would otherwise show up as
        // trailing spaces in the log line.
        text[n] = 0;
        if (n > 0 && WideCharToMultiByte(CP_UTF8, 0, text, -1, message, sizeof message, nullptr, nullptr) <= 0)
            std::snprintf(message, sizeof message, "%s", "No system message available");
    }
    log("ERROR", stage, "win32=%lu hex=0x%08lx message=%s", static_cast<unsigned long>(error),
        static_cast<unsigned long>(error), message);
}

// Can be called again: with the handler registered it adds no second one and returns true. Without
// a sidecar, or when another log object is the target, it returns false.
bool diag_runtime_log::enable_crash() {
    diag_keep_last_error keep;
    AcquireSRWLockExclusive(&log_lock);
    if (crash_file != INVALID_HANDLE_VALUE && !exception_cookie && !crash_target) {
        // Set before registering, because the handler may be called as soon as it exists; taken
        // back if registering fails.
        crash_target = this;
        exception_cookie = AddVectoredExceptionHandler(1, exception_trampoline);
        if (!exception_cookie) crash_target = nullptr;
    }
    bool enabled = exception_cookie != nullptr;
    ReleaseSRWLockExclusive(&log_lock);
    log(enabled ? "INFO" : "WARN", "exception.handler",
        "critical FIRST-CHANCE breadcrumb handler=%s; not necessarily fatal; sidecar cap=%u bytes; unchanged "
        "exception search",
        enabled ? "enabled" : "unavailable", static_cast<unsigned>(diag_crash_limit));
    return enabled;
}

// Runs in the faulting thread, which may be the one holding log_lock, so waiting for that lock
// here could hang the process. The note goes straight to the sidecar handle instead.
void diag_runtime_log::exception_note(EXCEPTION_POINTERS* info) {
    if (!info || !info->ExceptionRecord) return;
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (!diag_noted_exception(r->ExceptionCode)) return;
    // Saved before the calls below can change it, and put back at the end, so the interrupted code
    // finds its own error value.
    DWORD saved = GetLastError();
    // One note at a time; a second faulting thread is not noted rather than waiting
    // inside an exception handler.
    if (crash_busy.exchange(1) == 0) {
        // With ten-digit ids a note takes 185 bytes, so it fits here; a result of 0 would skip the
        // write.
        char note[256];
        std::size_t n = diag_format_crash_note(note, sizeof note, now_utc(), GetCurrentProcessId(),
                                               GetCurrentThreadId(), r->ExceptionCode,
                                               static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r->ExceptionAddress)),
                                               r->ExceptionFlags);
        HANDLE f = crash_file;
        // The cap is tested with the new note included, so the file ends with a whole note and
        // later ones are left out.
        if (n && f != INVALID_HANDLE_VALUE && crash_bytes + n <= diag_crash_limit) {
            DWORD written = 0;
            if (WriteFile(f, note, static_cast<DWORD>(n), &written, nullptr)) crash_bytes += written;
            FlushFileBuffers(f);
        }
        crash_busy.store(0);
    }
    SetLastError(saved);
}

diag_runtime_log& diag_process_log() {
    // Built in place and never destroyed: the log serves the process until it ends,
    // including any renderer call made while other modules are being torn down.
    alignas(diag_runtime_log) static unsigned char storage[sizeof(diag_runtime_log)];
    // The static pointer is initialized once even when several threads call at the same time, so
    // the first caller builds the log and the others wait for it.
    static diag_runtime_log* const log = new (storage) diag_runtime_log();
    return *log;
}

bool diag_open(const wchar_t* folder, const char* component, const char* label) {
    return diag_process_log().open(folder, component, label);
}

void diag_log(const char* level, const char* stage, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A va_list cannot be handed on to the variadic log, so write is called directly.
    diag_process_log().write(level, stage, format, args);
    va_end(args);
}

void diag_error(const char* stage, DWORD error) { diag_process_log().error(stage, error); }
const wchar_t* diag_path() { return diag_process_log().path(); }
void diag_inventory(const wchar_t* folder) { diag_process_log().inventory(folder); }
void diag_modules() { diag_process_log().modules(); }
// Needs an earlier successful diag_open: without the sidecar that it creates no handler is
// registered and the result is false.
bool diag_enable_crash() { return diag_process_log().enable_crash(); }
