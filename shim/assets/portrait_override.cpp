#include "shim/assets/portrait_override.h"

#include "shim/assets/portrait_fix_core.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"

#include <windows.h>

#include <cstring>

namespace {

// Every page of the range committed, writable (read-write or write-copy, with or without
// execute) and not guarded.
bool pages_writable(std::uint32_t address, std::size_t size) {
    if (address < 0x10000 || size == 0 || std::uint64_t(address) + size > 0x80000000ull) return false;
    std::uintptr_t at = address;
    const std::uintptr_t end = at + size;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) != sizeof info) return false;
        const DWORD p = info.Protect;
        const DWORD kind = p & 0xFF;
        if (info.State != MEM_COMMIT || (p & PAGE_GUARD) ||
            !(kind == PAGE_READWRITE || kind == PAGE_WRITECOPY || kind == PAGE_EXECUTE_READWRITE ||
              kind == PAGE_EXECUTE_WRITECOPY))
            return false;
        at = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

// The game's string assignment is a member function: the object in ECX, the text on the
// stack, the callee removes it.
using string_assign_fn = void*(__thiscall*)(void* self, const char* text);

class game_memory_seam : public portrait_fix_memory {
public:
    bool at_image_base() override { return game_at_image_base(); }
    bool read(std::uint32_t address, void* out, std::size_t size) override { return game_read(address, out, size); }
    // Under Wine the two proved reads of the waiting refresh cost about 215 microseconds
    // (tools/bench-assets.sh faces), for every window message; the image's data stays
    // mapped as long as the process runs, and the range was proved when the fix was armed.
    bool read_resident(std::uint32_t address, void* out, std::size_t size) override {
        if (address < game_image_base || !out) return false;
        // The game writes these fields itself: read them as they are now.
        const auto* from = reinterpret_cast<const volatile std::uint8_t*>(static_cast<std::uintptr_t>(address));
        auto* to = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
        return true;
    }
    bool region_crc(std::uint32_t address, std::size_t size, std::uint32_t& crc) override {
        return game_region_crc(address, size, crc);
    }
    bool writable(std::uint32_t address, std::size_t size) override { return pages_writable(address, size); }
    bool write(std::uint32_t address, const void* data, std::size_t size) override {
        if (!pages_writable(address, size)) return false;
        std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), data, size);
        return true;
    }
    bool assign_string(std::uint32_t function, std::uint32_t object, const char* text) override {
        reinterpret_cast<string_assign_fn>(static_cast<std::uintptr_t>(function))(
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(object)), text);
        return true;
    }
};

portrait_fix& fix() {
    static portrait_fix* const state = new portrait_fix();  // lives until the process ends
    return *state;
}

}  // namespace

portrait_fix_memory& portrait_game_memory() {
    static game_memory_seam memory;
    return memory;
}

int portrait_override_init(r3_log_stream* log, int portraits_enabled) {
    const DWORD entry = GetLastError();
    portrait_fix_build build;
    std::array<std::uint64_t, 100> hashes{};
    portrait_build_from_data(build, hashes);  // an incomplete table fails the code check
    game_memory_seam memory;
    const int armed = fix().init(portraits_enabled != 0, build, memory, [log](const std::string& line) {
        r3_log(log, "%s", line.c_str());
    });
    r3_log_flush(log);
    SetLastError(entry);
    return armed;
}

int portrait_override_refresh() {
    // Called for every window message: off, failed or applied, this is the only test.
    if (fix().state() != portrait_fix_state::armed) return fix().state() == portrait_fix_state::applied ? 1 : 0;
    const DWORD entry = GetLastError();
    game_memory_seam memory;
    const int applied = fix().refresh(memory);
    SetLastError(entry);
    return applied;
}
