#pragma once
// The face fix: with HD portraits on, the supported game build gets nine entries of its face
// selection table and the file name of portrait resource 4025 corrected, so that every face
// of the pack can appear. The game's code and table are proved at start-up ("armed"); the
// fix is applied once, at the first refresh after the game loaded its resource table, and
// only after every check passed; it stops for good at the first failure. Platform-free:
// game memory through `portrait_fix_memory`.
#include "shim/assets/asset_override_core.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t face_map_entries = 112;

// What the fix knows of the supported build (build data).
struct portrait_fix_build {
    struct region {
        std::uint32_t address, size, crc;
    };
    std::vector<region> regions;                          // code regions and their CRC-32s
    std::array<std::uint16_t, face_map_entries> face_map{};  // the expected table, before the fix
    std::uint32_t face_map_address = 0;
    std::uint32_t resource_count_address = 0;  // 16-bit count
    std::uint32_t resource_table_address = 0;  // pointer to the 12-byte entries
    std::uint32_t resource_count = 0;          // the count of the complete table
    std::uint32_t string_assign_address = 0;   // the game's string assignment (member function)
    bool complete() const;
};

// The supported build's data (build-data table "portrait_build"): the fix's facts and the
// portraits' expected hashes. False when the table is missing or malformed.
bool portrait_build_from_data(portrait_fix_build& build, std::array<std::uint64_t, 100>& hashes);

// The face map after the fix: entries 47-55 changed, the other 103 as they are.
std::array<std::uint16_t, face_map_entries> corrected_face_map(const std::array<std::uint16_t, face_map_entries>& map);

// Game memory as the fix reaches it (true on success).
struct portrait_fix_memory {
    virtual ~portrait_fix_memory() = default;
    virtual bool at_image_base() = 0;
    virtual bool read(std::uint32_t address, void* out, std::size_t size) = 0;
    // A read of the game's own image, mapped for the whole process, in a range `read`
    // proved readable when the fix was armed: the refresh runs for every window message
    // and may not pay a proved read each time.
    virtual bool read_resident(std::uint32_t address, void* out, std::size_t size) = 0;
    virtual bool region_crc(std::uint32_t address, std::size_t size, std::uint32_t& crc) = 0;
    // Committed, writable (read-write or write-copy, with or without execute), not guarded.
    virtual bool writable(std::uint32_t address, std::size_t size) = 0;
    virtual bool write(std::uint32_t address, const void* data, std::size_t size) = 0;
    // Calls the game's string assignment at `function` on the string object `object`.
    virtual bool assign_string(std::uint32_t function, std::uint32_t object, const char* text) = 0;
};

enum class portrait_fix_state : int { failed = -1, off = 0, armed = 1, applied = 2 };

class portrait_fix {
public:
    // Arms the fix when portraits are on and the build is the supported one (1 when armed).
    int init(bool portraits_enabled, const portrait_fix_build& build, portrait_fix_memory& memory, asset_log log);
    // Applies the fix when armed and the game's resource table is complete; 1 once applied.
    int refresh(portrait_fix_memory& memory);
    portrait_fix_state state() const { return state_; }

private:
    void say(const char* text) const;
    void fail(const char* text);
    // The string object of resource 4025 when the table is the supported build's, else 0.
    std::uint32_t check_resources(portrait_fix_memory& memory, std::uint32_t table) const;
    portrait_fix_state state_ = portrait_fix_state::off;
    std::atomic<bool> busy_{false};
    portrait_fix_build build_;
    asset_log log_;
};
