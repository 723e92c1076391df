#pragma once
// What the keyboard and grounds modules read and call in the game: its user-interface
// objects (through the bounded reads of shim/diag/game_memory.h) and its own functions at
// their fixed addresses (member functions: the object in ECX). Tests put calls of their own
// in place of the game's, so that the modules' rules run on memory laid out in a test.
#include <cstddef>
#include <cstdint>

// Addresses of the supported build (1.40) shared by the modules.
inline constexpr std::uint32_t nav_screen_pointer = 0x1C6BF4C;
inline constexpr std::uint32_t nav_ui_active_flag = 0x8EABCC;
inline constexpr std::uint32_t nav_screen_captured = 0x4140;
inline constexpr std::uint32_t nav_screen_capture_lock = 0x4144;
inline constexpr std::uint32_t nav_screen_ui_lock = 0x4154;
inline constexpr std::uint32_t nav_max_id = 0x3FFF;

// The game's functions.
struct NavGameCalls {
    void (*lock_construct)(void* lock, std::uint32_t sync) = nullptr;
    int (*lock_try)(void* lock, std::uint32_t wait_ms) = nullptr;
    void (*lock_release)(void* lock) = nullptr;
    std::uint32_t (*active_root)() = nullptr;
    std::uint32_t (*object_by_id)(std::uint32_t screen, std::uint32_t id) = nullptr;
    int (*post)(std::uint32_t screen, std::uint32_t id, std::uint32_t message, std::uint32_t wparam,
                std::uint32_t lparam) = nullptr;
};
const NavGameCalls& nav_game_calls();
// nullptr puts the game's own functions back.
void nav_game_set_calls(const NavGameCalls* calls);

// A game object's head as the live test needs it.
struct NavObject {
    std::uint32_t address = 0;
    std::uint32_t class_table = 0;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::uint32_t parent = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// Reads the first 100 bytes; true when the object is live (class table in
// 0x80D000..0x84FFFF, id 1..0x3FFF, alive and not being destroyed).
bool nav_object(std::uint32_t address, NavObject& out);
// The same from one read of the object's first `size` (at least 100) bytes into `bytes`, for
// callers that need more of the object: every read of game memory costs a system call.
bool nav_object_bytes(std::uint32_t address, NavObject& out, unsigned char* bytes, std::size_t size);
// Live and its class marker (class table + 92) is `marker`.
bool nav_object_of_class(std::uint32_t address, std::uint32_t marker, NavObject& out);
// Walking up the parents (at most 32 steps) every object met is live until `ancestor` is
// met (true), or a null parent ends the walk (true only when `ancestor` is 0).
bool nav_ancestors_live(std::uint32_t address, std::uint32_t ancestor);

// A lock of the game's taken with its own functions and released when it goes.
class NavGameLock {
public:
    NavGameLock(std::uint32_t sync, std::uint32_t wait_ms);
    ~NavGameLock();
    NavGameLock(const NavGameLock&) = delete;
    NavGameLock& operator=(const NavGameLock&) = delete;
    bool held() const { return held_; }

private:
    alignas(8) unsigned char object_[64] = {};  // the game's single-lock object
    bool held_ = false;
};
