/*
 * Copies bytes from the process's own address space and reports a bad range as false. The typed
 * reads and the checksum go through game_read, which checks the range, then uses the substitute
 * reader if one is set, else process_read. That atomic pointer is the only shared state.
 */
#include "shim/diag/game_memory.h"

#include "shim/diag/crc32.h"
#include "shim/diag/memory_proof.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<game_reader_fn> test_reader{nullptr};

// Wine's ReadProcessMemory on the own process also copies from reserved and no-access
// pages, so the range is first proved committed and readable.
bool process_read(std::uint32_t address, void* out, std::size_t size) {
    if (!memory_readable(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), size)) return false;
    SIZE_T done = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)), out,
                             size, &done) &&
           done == size;
}

}  // namespace

bool game_read(std::uint32_t address, void* out, std::size_t size) {
    if (address < 0x10000 || !out) return false;
    if (size == 0) return true;
    // Summed in 64 bits so the end cannot wrap: 0xFFFFFFFF with size 1 gives exactly 0x100000000
    // and passes, size 2 fails.
    if (static_cast<std::uint64_t>(address) + size > 0x100000000ull) return false;
    if (const game_reader_fn reader = test_reader.load()) return reader(address, out, size);
    return process_read(address, out, size);
}

bool game_read_u32(std::uint32_t address, std::uint32_t& value) { return game_read(address, &value, sizeof value); }
bool game_read_u16(std::uint32_t address, std::uint16_t& value) { return game_read(address, &value, sizeof value); }

// Chains the checksum through c in pieces, so 1300 bytes go as 512, 512 and 276. On failure crc
// keeps its old value; size 0 yields 0 without a read.
bool game_region_crc(std::uint32_t address, std::size_t size, std::uint32_t& crc) {
    unsigned char buffer[512];
    std::uint32_t c = 0;
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = size - done < sizeof buffer ? size - done : sizeof buffer;
        if (!game_read(address + static_cast<std::uint32_t>(done), buffer, n)) return false;
        c = crc32_zip(buffer, n, c);
        done += n;
    }
    crc = c;
    return true;
}

bool game_at_image_base() {
    return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)) == game_image_base;
}

void game_memory_set_reader(game_reader_fn reader) { test_reader.store(reader); }
