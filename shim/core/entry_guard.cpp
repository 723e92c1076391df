#include "shim/core/entry_guard.h"

#include "shim/core/startup.h"
#include "shim/diag/detail_log.h"

#include <atomic>
#include <cstring>

namespace {

// The entries already reported, by name. A full table reports nothing more: the log must
// not grow with the number of failing calls.
constexpr unsigned reported_limit = 32;
std::atomic<const char*> reported[reported_limit];

bool first_report(const char* entry) {
    for (auto& slot : reported) {
        const char* seen = slot.load();
        if (seen && std::strcmp(seen, entry) == 0) return false;
        if (!seen) {
            const char* expected = nullptr;
            if (slot.compare_exchange_strong(expected, entry)) return true;
            if (std::strcmp(expected, entry) == 0) return false;
        }
    }
    return false;
}

}  // namespace

void shim_entry_fault(const char* entry, bool out_of_memory) noexcept {
    const DWORD error = GetLastError();
    if (!entry) entry = "?";
    if (first_report(entry)) {
        // The log line itself takes memory: without it the entry stays silent, not broken.
        try {
            r3_log(log_file, "entry %s failed: %s; the shim's part of the call was skipped (said once)\n", entry,
                   out_of_memory ? "out of memory" : "unexpected exception");
            r3_log_flush(log_file);
        } catch (...) {
        }
    }
    SetLastError(error);
}
