/*
 * Reads the game's user-interface objects into NavObject records and calls the game's functions
 * through a table that can be swapped. Object reads go through nav_object_bytes, which copies the
 * bytes first and judges only the copy; the class and ancestor checks build on it. NavGameLock
 * ties a game lock to a scope, using the table that is current at each end of it.
 */
#include "shim/comfort/nav_game.h"

#include "shim/diag/game_memory.h"

#include <atomic>
#include <cstring>

namespace {

// The game's functions at their addresses in the supported build.
constexpr std::uint32_t lock_release_at = 0x7E0D2E;
constexpr std::uint32_t lock_try_at = 0x7E0D34;
constexpr std::uint32_t lock_construct_at = 0x7E0D3A;
constexpr std::uint32_t active_root_at = 0x7B2824;
constexpr std::uint32_t object_by_id_at = 0x7B0BA4;
constexpr std::uint32_t post_at = 0x7B0D4E;

template <class F>
F at(std::uint32_t address) {
    return reinterpret_cast<F>(static_cast<std::uintptr_t>(address));
}

void game_lock_construct(void* lock, std::uint32_t sync) {
    at<void(__thiscall*)(void*, std::uint32_t, std::uint32_t)>(lock_construct_at)(lock, sync, 0);
}
int game_lock_try(void* lock, std::uint32_t wait_ms) {
    return at<int(__thiscall*)(void*, std::uint32_t)>(lock_try_at)(lock, wait_ms);
}
void game_lock_release(void* lock) { at<void(__thiscall*)(void*)>(lock_release_at)(lock); }
std::uint32_t game_active_root() { return at<std::uint32_t(__cdecl*)()>(active_root_at)(); }
std::uint32_t game_object_by_id(std::uint32_t screen, std::uint32_t id) {
    return at<std::uint32_t(__thiscall*)(std::uintptr_t, std::uint32_t)>(object_by_id_at)(screen, id);
}
int game_post(std::uint32_t screen, std::uint32_t id, std::uint32_t message, std::uint32_t wparam,
              std::uint32_t lparam) {
    return at<int(__thiscall*)(std::uintptr_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>(post_at)(
        screen, id, message, wparam, lparam);
}

const NavGameCalls game_calls = [] {
    NavGameCalls c;
    c.lock_construct = game_lock_construct;
    c.lock_try = game_lock_try;
    c.lock_release = game_lock_release;
    c.active_root = game_active_root;
    c.object_by_id = game_object_by_id;
    c.post = game_post;
    return c;
}();
std::atomic<const NavGameCalls*> current{&game_calls};

// Copied byte by byte in effect, since b + at need not be aligned for a 32-bit read.
std::uint32_t u32_at(const unsigned char* b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
}

}  // namespace

const NavGameCalls& nav_game_calls() { return *current.load(); }
void nav_game_set_calls(const NavGameCalls* calls) { current.store(calls ? calls : &game_calls); }

bool nav_object(std::uint32_t address, NavObject& out) {
    unsigned char b[100];
    return nav_object_bytes(address, out, b, sizeof b);
}

bool nav_object_bytes(std::uint32_t address, NavObject& out, unsigned char* b, std::size_t size) {
    // The last field starts at byte 96 and takes 4, hence the minimum of 100. On failure here out
    // is untouched, but a false from the final check leaves it filled in.
    if (address < 0x10000 || !b || size < 100 || !game_read(address, b, size)) return false;
    out.address = address;
    out.class_table = u32_at(b, 0);
    out.id = u32_at(b, 32);
    out.flags = u32_at(b, 64);
    out.parent = u32_at(b, 80);
    out.left = static_cast<std::int32_t>(u32_at(b, 84));
    out.top = static_cast<std::int32_t>(u32_at(b, 88));
    out.right = static_cast<std::int32_t>(u32_at(b, 92));
    out.bottom = static_cast<std::int32_t>(u32_at(b, 96));
    // Bit 28 must be set and bit 27 clear: flags of 0x10000000 pass and 0x18000000 fail.
    return out.class_table >= 0x80D000 && out.class_table <= 0x84FFFF && out.id >= 1 && out.id <= nav_max_id &&
           (out.flags & (1u << 28)) != 0 && (out.flags & (1u << 27)) == 0;
}

bool nav_object_of_class(std::uint32_t address, std::uint32_t marker, NavObject& out) {
    std::uint32_t m = 0;
    // The marker is read from the class table, whose address nav_object has already limited to a
    // fixed range.
    return nav_object(address, out) && game_read_u32(out.class_table + 92, m) && m == marker;
}

bool nav_ancestors_live(std::uint32_t address, std::uint32_t ancestor) {
    std::uint32_t at_object = address;
    // The limit ends a chain that loops. The ancestor is matched by address before it is read, so
    // this walk says nothing about the ancestor object itself; with ancestor 0 it must reach a
    // null parent.
    for (int step = 0; step < 32; ++step) {
        if (at_object == 0) return ancestor == 0;
        if (ancestor != 0 && at_object == ancestor) return true;
        NavObject o;
        if (!nav_object(at_object, o)) return false;
        at_object = o.parent;
    }
    return false;
}

NavGameLock::NavGameLock(std::uint32_t sync, std::uint32_t wait_ms) {
    const NavGameCalls& c = nav_game_calls();
    if (!c.lock_construct || !c.lock_try) return;
    c.lock_construct(object_, sync);
    held_ = c.lock_try(object_, wait_ms) != 0;
}

NavGameLock::~NavGameLock() {
    // The table is fetched again here, so it must not be swapped while a lock is held, or another
    // table's release would get this object.
    if (held_ && nav_game_calls().lock_release) nav_game_calls().lock_release(object_);
}
