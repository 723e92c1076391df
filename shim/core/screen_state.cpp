#include "shim/core/screen_state.h"

HWND game_window = nullptr;
bool in_screen_init = false;
bool holding_frame = false;
bool awaiting_scene = false;
bool waiting_for_content = false;
bool frame_valid = false;
std::uint32_t render_size = 0;
bool first_screen = false;
UINT startup_message = 0;
bool queue_fullscreen = false;
HWND render_window = nullptr;
std::int32_t render_width = 0;
std::int32_t render_height = 0;
bool client_attached = false;
unsigned perf_records = 0;
unsigned perf_active_input = 0;

namespace {
constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// The region holding `p` when it is committed with the wanted access and no guard page:
// its end (exclusive); 0 otherwise.
std::uintptr_t regionEnd(std::uintptr_t p, DWORD access) {
    MEMORY_BASIC_INFORMATION m{};
    if (VirtualQuery(reinterpret_cast<const void*>(p), &m, sizeof m) != sizeof m) return 0;
    if (m.State != MEM_COMMIT || (m.Protect & (PAGE_GUARD | PAGE_NOACCESS)) || !(m.Protect & access)) return 0;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(m.BaseAddress) + m.RegionSize;
    return end > p ? end : 0;
}

// Walks the regions covering [address, address + size): each must be committed with the
// wanted access and without a guard page.
bool rangeHas(const void* address, std::size_t size, DWORD access) {
    if (!address || size == 0) return false;
    auto p = reinterpret_cast<std::uintptr_t>(address);
    if (p + size < p) return false;  // wraps around
    const std::uintptr_t end = p + size;
    while (p < end) {
        p = regionEnd(p, access);
        if (!p) return false;
    }
    return true;
}
}  // namespace

bool memory_readable(const void* address, std::size_t size) { return rangeHas(address, size, kReadable); }

bool memory_writable(void* address, std::size_t size) { return rangeHas(address, size, kWritable); }

bool memory_read_text(const char* text, char* out, std::size_t capacity) {
    if (!text || !out) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(text);
    std::uintptr_t proved = start;  // [start, proved) is readable
    for (std::size_t n = 0; n < capacity; ++n) {
        const std::uintptr_t at = start + n;
        if (at < start) return false;  // wraps around
        if (at >= proved) {
            proved = regionEnd(at, kReadable);
            if (!proved) return false;
        }
        out[n] = text[n];
        if (!out[n]) return true;
    }
    return false;
}
