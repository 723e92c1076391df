/*
 * Changes one byte in each of two places in the running program's code. save_list_init first looks
 * up both addresses, copies both regions into Site objects and checks the copies; apply runs only
 * when both passed and treats the two writes as a pair. The copies serve twice, as the proof
 * beforehand and as the source of the old bytes for a rollback.
 */
#include "shim/comfort/save_list.h"

#include "shim/comfort/save_list_rules.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"

#include <windows.h>

#include <cstdint>

namespace {

struct Site {
    std::uint32_t address = 0;
    std::uint8_t bytes[save_list_region_length] = {};
    std::uint8_t* flags() const {
        return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address + save_list_flags_byte));
    }
};

// The processor may still hold the old instruction bytes, so a write counts as done only when this
// succeeds.
bool flush(const Site& s) { return FlushInstructionCache(GetCurrentProcess(), s.flags(), 1) != 0; }

// Writes `value` into a site's flags byte, the page made writable and its protection put
// back; false when any step failed.
bool write_flags(const Site& s, std::uint8_t value) {
    DWORD old = 0, ignored = 0;
    if (!VirtualProtect(s.flags(), 1, PAGE_EXECUTE_READWRITE, &old)) return false;
    *s.flags() = value;
    const bool flushed = flush(s);
    return VirtualProtect(s.flags(), 1, old, &ignored) && flushed;
}

// Both places are made writable before either byte changes, so a refusal up to that point leaves
// the code itself untouched.
const char* apply(Site (&sites)[2]) {
    DWORD old[2] = {}, ignored = 0;
    if (!VirtualProtect(sites[0].flags(), 1, PAGE_EXECUTE_READWRITE, &old[0])) return "unsupported-or-unavailable";
    if (!VirtualProtect(sites[1].flags(), 1, PAGE_EXECUTE_READWRITE, &old[1]))
        return VirtualProtect(sites[0].flags(), 1, old[0], &ignored) ? "unsupported-or-unavailable"
                                                                       : "failed-rollback-incomplete";
    *sites[0].flags() = save_list_new_flags;
    *sites[1].flags() = save_list_new_flags;
    bool ok = flush(sites[0]);
    // The call stands left of && so that it still runs after an earlier failure; the protection
    // calls below follow the same order.
    ok = flush(sites[1]) && ok;
    ok = VirtualProtect(sites[0].flags(), 1, old[0], &ignored) && ok;
    ok = VirtualProtect(sites[1].flags(), 1, old[1], &ignored) && ok;
    if (ok) return "applied";
    // Put back the bytes the regions held.
    bool rolled_back = write_flags(sites[0], sites[0].bytes[save_list_flags_byte]);
    rolled_back = write_flags(sites[1], sites[1].bytes[save_list_flags_byte]) && rolled_back;
    return rolled_back ? "unsupported-or-unavailable" : "failed-rollback-incomplete";
}

}  // namespace

int save_list_init(r3_log_stream* log) {
    Site sites[2];
    bool supported = game_at_image_base();
    // Stops at the first site that fails, so one mismatch keeps both unchanged.
    for (int i = 0; i < 2 && supported; ++i) {
        sites[i].address = save_list_time_address(i);
        supported = sites[i].address && game_read(sites[i].address, sites[i].bytes, sizeof sites[i].bytes) &&
                    save_list_time_signature(i, sites[i].bytes, sizeof sites[i].bytes);
    }
    const char* result = supported ? apply(sites) : "unsupported-or-unavailable";
    r3_log(log, "save-list time-format=%s flags=0x0e (24h, no seconds, no AM/PM)\n", result);
    r3_log_flush(log);
    // Of the three results only "applied" begins with 'a'.
    return result[0] == 'a' ? 1 : 0;
}
