#pragma once
// The runtime log: structured lines with UTC time, process and thread, level and stage,
// rotated at 1 MiB with two previous files, in one of four slots so that several game
// processes can log beside each other, and a sidecar for crash notes.
//
// One process-wide log serves the shim (diag_open ... diag_enable_crash); the class is
// also usable on its own, which is how the tests drive several slots in one process.
// Nothing here ever fails visibly and every call keeps the caller's last error.
#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>

class diag_runtime_log {
public:
    diag_runtime_log();
    diag_runtime_log(const diag_runtime_log&) = delete;
    diag_runtime_log& operator=(const diag_runtime_log&) = delete;
    // Closes the files (the slot becomes free again). The process-wide log is never
    // destroyed: it stays open until the process ends.
    ~diag_runtime_log();

    // Opens a slot in `folder` (or TEMP\R3HD); once per object, later calls only report.
    bool open(const wchar_t* folder, const char* component, const char* label);
    bool is_open();
    void write(const char* level, const char* stage, const char* format, va_list args);
    void log(const char* level, const char* stage, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // "win32=%lu hex=0x%08lx message=%s" at level ERROR.
    void error(const char* stage, DWORD error);
    // Current log file path (empty when none).
    const wchar_t* path() const { return current_path; }
    const wchar_t* crash_path() const { return crash_path_; }
    // Lines forced to disk so far (what the flush rule costs, seen from outside).
    std::uint64_t flushes() const { return flush_count; }
    void inventory(const wchar_t* folder);
    void modules();
    // Registers the crash-note handler for this log (first in the chain). One log per
    // process can hold it.
    bool enable_crash();

    // Exception handler body; public for the static trampoline.
    void exception_note(EXCEPTION_POINTERS* info);

private:
    enum class slot_outcome { opened, failed, link };
    slot_outcome open_slot(const wchar_t* folder, unsigned slot);
    bool rotate_file(const wchar_t* from, const wchar_t* to);
    bool rotate_and_create();
    void note_link(const wchar_t* path, const wchar_t* reached);
    void write_line_locked(const char* line, std::size_t length, bool flush);

    SRWLOCK log_lock;
    HANDLE slot_lock = INVALID_HANDLE_VALUE;
    HANDLE log_file = INVALID_HANDLE_VALUE;
    HANDLE crash_file = INVALID_HANDLE_VALUE;
    wchar_t base_path[MAX_PATH] = {};
    wchar_t current_path[MAX_PATH] = {};
    wchar_t crash_path_[MAX_PATH] = {};
    char component_name[80] = {};
    std::uint64_t log_bytes = 0;
    std::uint64_t crash_bytes = 0;
    std::uint64_t flush_count = 0;
    std::atomic<long> crash_busy{0};
    void* exception_cookie = nullptr;
    bool open_attempted = false;
    // The first log file found to be a link (and what it reached), reported once a log
    // is open; link_seen: one was found while opening the current slot.
    wchar_t link_path[MAX_PATH] = {};
    wchar_t link_reached[MAX_PATH + 16] = {};
    bool link_seen = false;
};

// Keeps the caller's last error across everything a log call does: several log calls
// sit between a renderer call and the game's reading of its error.
struct diag_keep_last_error {
    DWORD saved = GetLastError();
    ~diag_keep_last_error() { SetLastError(saved); }
};

// The process-wide runtime log.
diag_runtime_log& diag_process_log();
bool diag_open(const wchar_t* folder, const char* component, const char* label);
void diag_log(const char* level, const char* stage, const char* format, ...) __attribute__((format(printf, 3, 4)));
void diag_error(const char* stage, DWORD error);
const wchar_t* diag_path();
void diag_inventory(const wchar_t* folder);
void diag_modules();
bool diag_enable_crash();

// UTF-8 form of a wide path, or "<path/text too long>".
void diag_utf8(const wchar_t* text, char* out, std::size_t capacity);
