/*
 * Formats detail lines, copies those that report a failure to the runtime log, and appends them to
 * a size-capped file. The failure copy comes first and does not need an open stream. The stream's
 * lock guards the position and the write together.
 */
#include "shim/diag/detail_log.h"

#include "shim/diag/log_format.h"
#include "shim/diag/runtime_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

bool r3_log_create(r3_log_stream& stream, const wchar_t* path, diag_file_result* outcome) {
    diag_file_result r = diag_open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL,
                                        diag_file_mode::truncate);
    bool opened = r.status == diag_file_status::opened;
    if (opened) {
        // The stream changes only on success, and a handle it already holds is not closed here, so
        // close it before creating again.
        stream.file = r.handle;
        stream.position = 0;
    }
    if (outcome) *outcome = r;
    return opened;
}

void r3_log_close(r3_log_stream& stream) {
    if (stream.file != INVALID_HANDLE_VALUE) CloseHandle(stream.file);
    stream.file = INVALID_HANDLE_VALUE;
}

void r3_log(r3_log_stream* stream, const char* format, ...) {
    diag_keep_last_error keep;
    char text[detail_line_size];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n >= 0) {
        // vsnprintf returns the untruncated length: a result of 3000 in a 2048-byte buffer gives a
        // line of 2047 characters.
        std::string_view line(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
        if (detail_reports_failure(line)) {
            std::string copy(line);
            while (!copy.empty() && (copy.back() == '\n' || copy.back() == '\r')) copy.pop_back();
            diag_log("WARN", "renderer-detail", "%s", copy.c_str());
        }
        if (stream && stream->file != INVALID_HANDLE_VALUE) {
            std::string bytes = detail_file_bytes(line);
            AcquireSRWLockExclusive(&stream->lock);
            // Computed under the lock, so two threads cannot both claim the same remaining room.
            std::size_t length = detail_write_length(stream->position, bytes.size());
            DWORD written = 0;
            if (length > 0 && WriteFile(stream->file, bytes.data(), static_cast<DWORD>(length), &written, nullptr))
                stream->position += written;
            ReleaseSRWLockExclusive(&stream->lock);
        }
    }
}

void r3_log_flush(r3_log_stream*) {}
