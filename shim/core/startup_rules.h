#pragma once
// The decisions of the shim's start-up and per-call bookkeeping, as pure functions so
// that they are tested on every platform; shim/core/startup.cpp applies them.
#include "shim/core/export_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Exit codes of the game process when the real renderer cannot be reached.
enum : unsigned {
    exit_bad_game_path = 80,
    exit_renderer_not_loaded = 81,
    exit_export_missing = 82,
    exit_intercept_unknown = 83,
};

// Length of the game folder (up to and including the last backslash) within the
// executable's full path, or nullopt when the shim must end the process with code 80:
// a path of 260 characters or more, none backslash, or a last backslash at index 228 or
// later (the file names appended to the folder must stay within MAX_PATH).
std::optional<std::size_t> game_folder_length(std::u16string_view exe_path);

// Environment switches. `value` is null when the variable is not set.
// R3HD_PERF is on only for exactly "1"; R3HD_FORCE_NATIVE for any value beginning "1".
bool perf_switch_on(const char* value);
bool force_native_switch_on(const char* value);

// Start-up trace: each export at most twice, at most 192 lines in all, none once the
// third HD frame has been presented.
struct startup_trace {
    std::uint32_t startup_calls[export_count] = {};
    std::uint32_t startup_trace_total = 0;
};
constexpr std::uint32_t startup_trace_line_limit = 192;
// Counts the call; true when it is to be traced (and then counts the line).
bool startup_trace_take(startup_trace& t, unsigned index, std::uint32_t hd_presents);

// 3D tracking of one call; returns true when recovery must be marked.
bool track_3d_call(call_kind kind, bool attached, bool& unmirrored_since_finish);
