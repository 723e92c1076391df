/*
 * Simulates the game's 32-bit memory and its callable functions so that navigation code can run
 * without the game. Bytes written with put land in 4 KB pages held in a map, and the static read
 * serves them back, failing where no page exists. The constructor registers read and a table of
 * captureless lambdas, which reach the fake through one shared static pointer, so only one
 * FakeGame may live at a time. A test builds class tables and objects, sets root and the lock
 * switches, runs the code and then looks at posts and locks_held.
 */
#pragma once
// The game's user-interface memory laid out in a test: objects by the game's layout at
// made-up addresses, read by the modules through game_memory_set_reader, and the game's
// functions (locks, active root, object by id, post) answered from here.
#include "shim/comfort/nav_game.h"
#include "shim/diag/game_memory.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace navtest {

struct Posted {
    std::uint32_t screen, id, message, wparam, lparam;
};

class FakeGame {
public:
    static constexpr std::uint32_t screen = 0x2000000;

    FakeGame() {
        instance() = this;
        game_memory_set_reader(&FakeGame::read);
        NavGameCalls c;
        // Keeps the sync address in the lock's first four bytes, from which lock_try later tells
        // the two locks apart; an address other than the user-interface lock's counts as the
        // capture lock.
        c.lock_construct = [](void* lock, std::uint32_t sync) { std::memcpy(lock, &sync, 4); };
        c.lock_try = [](void* lock, std::uint32_t) {
            std::uint32_t sync;
            std::memcpy(&sync, lock, 4);
            const bool ok = sync == screen + nav_screen_ui_lock ? instance()->ui_lock_free : instance()->capture_lock_free;
            if (ok) ++instance()->locks_held;
            return ok ? 1 : 0;
        };
        c.lock_release = [](void*) { --instance()->locks_held; };
        c.active_root = [] { return instance()->root; };
        c.object_by_id = [](std::uint32_t s, std::uint32_t id) {
            auto it = instance()->ids.find(id);
            return s == screen && it != instance()->ids.end() ? it->second : 0u;
        };
        // A post is recorded whatever post_result says, so a test can also count attempts that
        // were answered with a failure.
        c.post = [](std::uint32_t s, std::uint32_t id, std::uint32_t m, std::uint32_t w, std::uint32_t l) {
            instance()->posts.push_back({s, id, m, w, l});
            return instance()->post_result;
        };
        // The registered pointer has to outlive the constructor, so it refers to the member and
        // not to the local c.
        calls = c;
        nav_game_set_calls(&calls);
        put32(nav_screen_pointer, screen);
        put32(nav_ui_active_flag, 1);
        put32(screen + nav_screen_captured, 0);
    }
    ~FakeGame() {
        nav_game_set_calls(nullptr);
        game_memory_set_reader(nullptr);
        instance() = nullptr;
    }

    void put(std::uint32_t address, const void* data, std::size_t size) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            // The page is looked up byte by byte, so a value may straddle two pages: four bytes at
            // 0x2800FFE put two on page 0x2800 and two on 0x2801.
            const std::uint32_t a = address + static_cast<std::uint32_t>(i);
            page(a >> 12)[a & 0xFFF] = b[i];
        }
    }
    void put32(std::uint32_t address, std::uint32_t v) { put(address, &v, 4); }
    void put16(std::uint32_t address, std::uint16_t v) { put(address, &v, 2); }
    void put8(std::uint32_t address, std::uint8_t v) { put(address, &v, 1); }

    // A class table with its marker (entry 24) and, for dialogs, entry 42.
    void class_table(std::uint32_t table, std::uint32_t marker, std::uint32_t method = 0) {
        put32(table + 92, marker);
        put32(table + 168, method);
    }
    // A live object; it joins its parent's list of children.
    std::uint32_t object(std::uint32_t table, std::uint32_t id, std::uint32_t parent, std::int32_t l = 0,
                         std::int32_t t = 0, std::int32_t r = 0, std::int32_t b = 0) {
        const std::uint32_t at = next_object;
        next_object += 0x3000;
        // The zeroed 0x2000 bytes fill two pages, while the spacing of 0x3000 leaves the third
        // unwritten: a read running past an object fails instead of reaching the next one.
        std::vector<std::uint8_t> zero(0x2000, 0);
        put(at, zero.data(), zero.size());
        put32(at, table);
        put32(at + 32, id);
        put32(at + 64, 1u << 28);
        put32(at + 80, parent);
        put32(at + 84, static_cast<std::uint32_t>(l));
        put32(at + 88, static_cast<std::uint32_t>(t));
        put32(at + 92, static_cast<std::uint32_t>(r));
        put32(at + 96, static_cast<std::uint32_t>(b));
        put32(at + 156, 0);
        // A repeated id redirects object_by_id to the newer object; the older one stays in its
        // parent's list.
        ids[id] = at;
        if (parent) add_child(parent, at);
        return at;
    }
    // Appends `child` to the children list of `parent` (nodes: next, word, child).
    void add_child(std::uint32_t parent, std::uint32_t child) {
        const std::uint32_t node = next_node;
        next_node += 12;
        put32(node, 0);
        put32(node + 4, 0);
        put32(node + 8, child);
        // `link` is the address of the word to be filled: first the parent's list head at +156,
        // then the next field at the start of each node. The second child thus goes into the word
        // at 0x2800000, and children keep the order in which they were added.
        std::uint32_t link = parent + 156;
        for (std::uint32_t n = get32(link); n != 0; n = get32(link)) link = n;
        put32(link, node);
    }
    std::uint32_t get32(std::uint32_t address) {
        std::uint32_t v = 0;
        read(address, &v, 4);
        return v;
    }

    std::uint32_t root = 0;
    bool ui_lock_free = true;
    bool capture_lock_free = true;
    int locks_held = 0;
    int post_result = 1;
    std::vector<Posted> posts;
    std::map<std::uint32_t, std::uint32_t> ids;

private:
    static FakeGame*& instance() {
        static FakeGame* game = nullptr;
        return game;
    }
    std::array<std::uint8_t, 4096>& page(std::uint32_t n) {
        auto it = pages.find(n);
        if (it == pages.end()) it = pages.emplace(n, std::array<std::uint8_t, 4096>{}).first;
        return it->second;
    }
    // Stops at the first byte without a page and returns false; bytes before it have already been
    // copied to `out`.
    static bool read(std::uint32_t address, void* out, std::size_t size) {
        FakeGame* g = instance();
        auto* b = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t a = address + static_cast<std::uint32_t>(i);
            auto it = g->pages.find(a >> 12);
            if (it == g->pages.end()) return false;
            b[i] = it->second[a & 0xFFF];
        }
        return true;
    }

    NavGameCalls calls;
    std::map<std::uint32_t, std::array<std::uint8_t, 4096>> pages;
    std::uint32_t next_object = 0x3000000;
    std::uint32_t next_node = 0x2800000;
};

}  // namespace navtest
