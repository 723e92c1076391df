// The face fix's reach into the process under Wine: the page protections it proves before
// writing, and the game's string assignment called as the member function it is.
#include "shim/assets/portrait_override.h"

#include "shim/assets/portrait_fix_core.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

struct GameString {
    const char* text;
    std::uint32_t length;
};

// The callee takes the object in ECX and removes its one stack argument, as the game's does.
void* __attribute__((thiscall)) game_assign(GameString* self, const char* text) {
    self->text = text;
    self->length = static_cast<std::uint32_t>(std::strlen(text));
    return self;
}

std::uint32_t address_of(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

TEST(PortraitOverride, WritesOnlyIntoCommittedWritablePages) {
    portrait_fix_memory& memory = portrait_game_memory();
    auto* pages = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 3 * 4096, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(VirtualAlloc(pages, 2 * 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    const std::uint32_t at = address_of(pages);
    EXPECT_TRUE(memory.writable(at + 4000, 200));  // across two read-write pages
    EXPECT_FALSE(memory.writable(at + 8000, 200)) << "into a reserved page";
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_EXECUTE_READWRITE, &old));
    EXPECT_TRUE(memory.writable(at + 4000, 200)) << "read-write-execute counts";
    ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_READONLY, &old));
    EXPECT_FALSE(memory.writable(at + 4000, 200));
    EXPECT_FALSE(memory.write(at + 4090, "0123456789", 10));
    EXPECT_EQ(pages[4090], 0) << "nothing written into the first page either";
    ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_READWRITE | PAGE_GUARD, &old));
    EXPECT_FALSE(memory.writable(at + 4096, 4)) << "a guard page";
    EXPECT_TRUE(memory.write(at + 16, "abc", 3));
    char back[3] = {};
    EXPECT_TRUE(memory.read(at + 16, back, 3));
    EXPECT_EQ(std::memcmp(back, "abc", 3), 0);
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(PortraitOverride, CallsTheGamesStringAssignment) {
    GameString name{"portraits/0101a.jpg", 19};
    const std::uint32_t function = address_of(reinterpret_cast<const void*>(&game_assign));
    ASSERT_TRUE(portrait_game_memory().assign_string(function, address_of(&name), "portraits/0201a.jpg"));
    EXPECT_STREQ(name.text, "portraits/0201a.jpg");
    EXPECT_EQ(name.length, 19u);
}

TEST(PortraitOverride, OffWithoutPortraits) {
    EXPECT_EQ(portrait_override_init(nullptr, 0), 0);
    EXPECT_EQ(portrait_override_refresh(), 0);
}
