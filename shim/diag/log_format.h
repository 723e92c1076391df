#pragma once
// Formatting and size arithmetic of the shim's logs, platform-free: the runtime-log line,
// the crash note (built without allocation or formatting library, for use inside an
// exception handler), the detail-log failure test and its size cap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint64_t diag_file_limit = 1048576;      // runtime log file, then rotation
constexpr unsigned diag_slots = 4;
constexpr std::size_t diag_message_limit = 3199;        // then " [truncated]"
constexpr std::size_t diag_level_limit = 24;
constexpr std::size_t diag_stage_limit = 96;
constexpr std::size_t diag_line_limit = 4095;           // longer lines are dropped
constexpr std::uint64_t diag_crash_limit = 65536;       // crash sidecar per process
constexpr unsigned diag_module_limit = 128;
constexpr std::uint64_t diag_hash_limit = 268435456;    // inventory hashing
constexpr std::size_t diag_hash_block = 16384;
constexpr std::uint64_t detail_log_limit = 2097152;     // r3hd.log never grows past this
constexpr std::size_t detail_line_size = 2048;

struct utc_time {
    unsigned year, month, day, hour, minute, second, millisecond;
};

// Level or stage field: characters outside "!".."~" and "=" become "_", cut to `limit`;
// an absent or empty field is "unknown".
std::string diag_sanitize_field(const char* field, std::size_t limit);

// Length of the longest prefix of `text` within `limit` bytes that does not end inside a
// UTF-8 character (a partial last character, as a formatter's cut leaves it, is left out).
std::size_t utf8_prefix_length(std::string_view text, std::size_t limit);

// Message of a line: control bytes become spaces. `formatted_length` is what the
// formatter wanted to write; when it exceeds the message limit the text is cut at a
// character boundary and `truncated` is set.
std::string diag_message_text(std::string_view formatted, std::size_t formatted_length, bool& truncated);

// One runtime-log line including CR LF, or "" when it would exceed the line limit.
std::string diag_format_line(const utc_time& t, unsigned long pid, unsigned long tid, const char* level,
                             const char* stage, std::string_view message, bool truncated);

// True when writing `line_bytes` more would take the current file past 1 MiB.
bool diag_needs_rotation(std::uint64_t log_bytes, std::size_t line_bytes);

// Whether a runtime-log line is forced to disk after its write. Lines that come in
// bursts are not (each flush costs about half a millisecond): the surface creations, and
// the module map up to its end line, which then carries the whole map to disk at once.
bool diag_line_flushes(std::string_view level, std::string_view stage);

// Component name accepted by diag_open: 1-48 of [0-9A-Za-z_-].
bool diag_valid_component(std::string_view name);
// Component label as recorded: at most 79 characters, those below "!" become "_".
std::string diag_component_label(std::string_view label);

// The exception codes that leave a crash note.
bool diag_noted_exception(std::uint32_t code);

// Writes the crash note line into `out`; returns its length, or 0 when it does not fit.
// No allocation, no formatting library: safe inside a vectored exception handler.
std::size_t diag_format_crash_note(char* out, std::size_t capacity, const utc_time& t, unsigned long pid,
                                   unsigned long tid, std::uint32_t code, std::uint32_t address,
                                   std::uint32_t flags);

// A detail-log line that reports a failure and is therefore copied to the runtime log:
// it contains "failed", "missing" or "rejected", or "error=" followed by anything but "0".
bool detail_reports_failure(std::string_view text);

// The bytes a detail-log line puts into the file: every line feed as CR LF.
std::string detail_file_bytes(std::string_view text);

// How many of `length` bytes may be written at file position `position` so that the
// detail log never exceeds its cap.
std::size_t detail_write_length(std::uint64_t position, std::size_t length);

// The files of the game folder whose hashes the start-up inventory logs.
extern const char* const diag_inventory_files[];
extern const std::size_t diag_inventory_file_count;
