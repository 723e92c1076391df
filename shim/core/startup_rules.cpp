/*
 * Decides, without touching the system, where the game folder ends in the executable's path, which
 * switches are on, which calls get a trace line and when 3D drawing requires recovery. The last
 * two keep their state in objects the caller passes in.
 */
#include "shim/core/startup_rules.h"

std::optional<std::size_t> game_folder_length(std::u16string_view exe_path) {
    if (exe_path.empty() || exe_path.size() >= 260) return std::nullopt;
    std::size_t slash = exe_path.rfind(u'\\');
    if (slash == std::u16string_view::npos || slash >= 228) return std::nullopt;
    // For C:\game\r3.exe the last backslash is at index 7, so the result is 8 and the separator
    // stays part of the folder.
    return slash + 1;
}

bool perf_switch_on(const char* value) {
    return value && value[0] == '1' && value[1] == '\0';
}

bool force_native_switch_on(const char* value) {
    return value && value[0] == '1';
}

bool startup_trace_take(startup_trace& t, unsigned index, std::uint32_t hd_presents) {
    if (index >= export_count) return false;
    std::uint32_t before = t.startup_calls[index];
    // Saturating, so that a long session never wraps round into tracing again.
    if (before != UINT32_MAX) t.startup_calls[index] = before + 1;
    // `before` is the count ahead of this call: 0 and 1 pass, the third call is refused.
    if (before > 1 || t.startup_trace_total >= startup_trace_line_limit || hd_presents > 2) return false;
    ++t.startup_trace_total;
    return true;
}

bool track_3d_call(call_kind kind, bool attached, bool& unmirrored_since_finish) {
    switch (kind) {
    case call_begin3d:
        unmirrored_since_finish = false;
        return attached;
    case call_draw3d:
        // Without the attachment there is no 2D mirror that 3D drawing could spoil.
        if (!attached) return false;
        unmirrored_since_finish = true;
        return true;
    case call_finish3d: {
        bool was = unmirrored_since_finish;
        unmirrored_since_finish = false;
        return was && attached;
    }
    default:
        return false;
    }
}
