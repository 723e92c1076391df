/*
 * Checks that guarded memory reads return false on unreadable addresses instead of crashing, first
 * against real pages, then through a substitute reader.
 */
#include "shim/diag/game_memory.h"

#include "shim/diag/crc32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A page that can be read, followed by one that is not committed.
struct Pages {
    unsigned char* base = nullptr;
    Pages() {
        base = static_cast<unsigned char*>(VirtualAlloc(nullptr, 0x2000, MEM_RESERVE, PAGE_READWRITE));
        // Reserving both pages but committing one keeps other allocations out of the second, so
        // touching it must fault.
        VirtualAlloc(base, 0x1000, MEM_COMMIT, PAGE_READWRITE);
    }
    // MEM_RELEASE requires size 0 and frees the whole reservation.
    ~Pages() { VirtualFree(base, 0, MEM_RELEASE); }
    std::uint32_t at(std::size_t offset) const {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base) + offset);
    }
};

}  // namespace

TEST(GameMemory, ReadsFailInsteadOfFaulting) {
    Pages p;
    for (int i = 0; i < 0x1000; ++i) p.base[i] = static_cast<unsigned char>(i * 7);
    std::uint32_t v = 0;
    ASSERT_TRUE(game_read_u32(p.at(0x10), v));
    // Bytes 16 to 19 hold 112, 119, 126, 133 (0x70, 0x77, 0x7E, 0x85), read little-endian.
    EXPECT_EQ(v, 0x857E7770u);
    EXPECT_FALSE(game_read_u32(p.at(0xFFE), v)) << "runs into the unreadable page";
    EXPECT_FALSE(game_read_u32(p.at(0x1000), v));
    EXPECT_FALSE(game_read_u32(0x0FFFC, v)) << "below 0x10000 nothing is read";
    EXPECT_FALSE(game_read_u32(0xFFFFFFFE, v)) << "past the end of the address space";

    std::uint32_t crc = 0;
    ASSERT_TRUE(game_region_crc(p.at(0), 0x1000, crc));
    EXPECT_EQ(crc, crc32_zip(p.base, 0x1000));
    // 0x800 + 0x900 = 0x1100, so the last 0x100 bytes are uncommitted.
    EXPECT_FALSE(game_region_crc(p.at(0x800), 0x900, crc));
}

TEST(GameMemory, ATestReaderStandsInForTheProcess) {
    // Static, so the lambda can use it without a capture.
    static const std::vector<unsigned char> fake = {1, 2, 3, 4};
    game_memory_set_reader([](std::uint32_t address, void* out, std::size_t size) {
        if (address != 0x1C6BF34 || size > fake.size()) return false;
        std::memcpy(out, fake.data(), size);
        return true;
    });
    std::uint32_t v = 0;
    EXPECT_TRUE(game_read_u32(0x1C6BF34, v));
    EXPECT_EQ(v, 0x04030201u);
    EXPECT_FALSE(game_read_u32(0x1C6BF38, v));
    // The reader stays set between calls, so clear it before other tests run.
    game_memory_set_reader(nullptr);
}
