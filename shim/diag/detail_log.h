#pragma once
// The detail log r3hd.log: plain lines of the HD pipeline's own messages, which the
// launcher reads to see that the HD renderer was active. Lines reporting a failure are
// also copied into the runtime log.
#include "shim/diag/log_file.h"

#include <windows.h>

#include <cstdint>

// An open detail log. Written in binary with CR LF line ends made here, so that the
// 2 MiB cap counts the bytes that really reach the file.
struct r3_log_stream {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint64_t position = 0;
    SRWLOCK lock = SRWLOCK_INIT;  // lines may come from any game thread
};

// Creates the detail log at `path`, or empties an existing one once it is proved to be
// that very file; a link (dangling or not) is left alone. False when no log was opened;
// `outcome` then says whether a link was the reason and what it reached.
bool r3_log_create(r3_log_stream& stream, const wchar_t* path, diag_file_result* outcome = nullptr);
void r3_log_close(r3_log_stream& stream);

// Writes one detail line (format into 2048 bytes; a formatting error writes nothing).
// A null or closed stream drops the line after the failure copy. Keeps the last error.
void r3_log(r3_log_stream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Marks a line that matters at start-up as flushed. Every line already reaches the
// system with its own write (there is no buffer in between), so this does not force the
// disk: syncing each start-up trace line would slow every game start.
void r3_log_flush(r3_log_stream* stream);
