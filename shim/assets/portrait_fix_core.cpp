/*
 * Checks that the game in memory is the supported build, then changes one string object and nine
 * words of a table there. portrait_build_from_data supplies the facts, init compares code and
 * table with them and goes from off to armed, and refresh makes the change once the game's
 * resource table is filled in, ending in applied or failed. init has to come first, since refresh
 * does nothing while the state is off. The string is assigned before the table is written, and
 * both are read back.
 */
#include "shim/assets/portrait_fix_core.h"

#include "builddata/build_data.h"
#include "shim/assets/portrait_manifest.h"

#include <cstring>

namespace {

constexpr std::size_t face_map_bytes = face_map_entries * 2;
constexpr std::size_t resource_entry_size = 12;
constexpr unsigned moved_resource = 4025;
// Resource 4025 names the first group's first face in the supported build; it is meant to
// be the second group's.
constexpr const char* moved_resource_name = "portraits/0201a.jpg";

// Folds only the bytes read from the game, so `expected` must already be lower case with "/"
// separators. Exactly expected.size() bytes are compared; `read` must hold that many and needs no
// terminator.
bool same_name(const char* read, const std::string& expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        char c = read[i];
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != expected[i]) return false;
    }
    return true;
}

// The name a string object points to, `length` bytes of it.
bool read_name(portrait_fix_memory& memory, std::uint32_t object, char* out, std::size_t length) {
    // The object's first four bytes are taken as the address of the text, hence two reads. No
    // terminator is added to `out`.
    std::uint32_t text = 0;
    return memory.read(object, &text, 4) && memory.read(text, out, length);
}

bool hex_number(std::string_view text, std::uint64_t& out, std::size_t max_digits) {
    if (text.empty() || text.size() > max_digits) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        // Each digit shifts in four bits, so "1f" gives 1, then 1 << 4 | 15 = 31. The callers'
        // limits of 8 and 16 digits keep values within 32 and 64 bits.
        v = v << 4 | unsigned(d);
    }
    out = v;
    return true;
}

bool decimal(std::string_view text, std::uint64_t& out) {
    // Nine digits reach at most 999999999, which fits the 32-bit fields the callers cast to.
    if (text.empty() || text.size() > 9) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    out = v;
    return true;
}

}  // namespace

// Both outputs are cleared first and then filled row by row, so after a false return they may hold
// part of the data and must not be used.
bool portrait_build_from_data(portrait_fix_build& build, std::array<std::uint64_t, 100>& hashes) {
    build = portrait_fix_build{};
    hashes.fill(0);
    const build_data::Table* table = build_data::table("portrait_build");
    if (!table) return false;
    bool seen[100] = {};
    bool map = false;
    for (const build_data::Row& row : table->rows) {
        const std::string_view key = row.key();
        std::uint64_t a = 0, b = 0, c = 0;
        if (key == "face_map") {
            const auto bytes = build_data::hexBytes(row.field(1));
            if (!bytes || bytes->size() != face_map_bytes) return false;
            // The bytes are copied as they stand, so the data gives each 16-bit entry in memory
            // order, as the raw comparison with game memory in init needs.
            std::memcpy(build.face_map.data(), bytes->data(), face_map_bytes);
            map = true;
        } else if (key == "region") {
            if (!hex_number(row.field(1), a, 8) || !decimal(row.field(2), b) || !hex_number(row.field(3), c, 8) || !b)
                return false;
            build.regions.push_back({std::uint32_t(a), std::uint32_t(b), std::uint32_t(c)});
        } else if (key == "hash") {
            // The index is checked before it is used, as both arrays have 100 places.
            if (!decimal(row.field(1), a) || a >= 100 || !hex_number(row.field(2), b, 16)) return false;
            hashes[a] = b;
            seen[a] = true;
        } else if (key == "resource_count") {
            if (!decimal(row.field(1), a)) return false;
            build.resource_count = std::uint32_t(a);
        } else {
            std::uint32_t* address = key == "face_map_address"         ? &build.face_map_address
                                     : key == "resource_count_address" ? &build.resource_count_address
                                     : key == "resource_table_address" ? &build.resource_table_address
                                     : key == "string_assign_address"  ? &build.string_assign_address
                                                                       : nullptr;
            // A key that is none of the known ones refuses the whole table.
            if (!address || !hex_number(row.field(1), a, 8)) return false;
            *address = std::uint32_t(a);
        }
    }
    // Presence is tracked by flag and not by value, so a hash of 0 still counts as given.
    for (bool s : seen)
        if (!s) return false;
    return map && build.complete();
}

bool portrait_fix_build::complete() const {
    return !regions.empty() && face_map_address && resource_count_address && resource_table_address &&
           resource_count && string_assign_address;
}

std::array<std::uint16_t, face_map_entries> corrected_face_map(const std::array<std::uint16_t, face_map_entries>& map) {
    static constexpr std::uint16_t fixed[9] = {4050, 4068, 4069, 4070, 4071, 4072, 4073, 4050, 4074};
    std::array<std::uint16_t, face_map_entries> out = map;
    // Entry 47 becomes 4050, entry 48 becomes 4068, and so on to entry 55, which becomes 4074.
    for (std::size_t i = 0; i < 9; ++i) out[47 + i] = fixed[i];
    return out;
}

void portrait_fix::say(const char* text) const {
    if (log_) log_(std::string("portraits-selection ") + text + "\n");
}

void portrait_fix::fail(const char* text) {
    state_ = portrait_fix_state::failed;
    say(text);
}

int portrait_fix::init(bool portraits_enabled, const portrait_fix_build& build, portrait_fix_memory& memory,
                       asset_log log) {
    // Starting from off means that every early return below leaves the fix unarmed, and refresh
    // then answers 0.
    state_ = portrait_fix_state::off;
    build_ = build;
    log_ = std::move(log);
    if (!portraits_enabled) {
        say("disabled (optional pack unavailable)");
        return 0;
    }
    if (!memory.at_image_base()) {
        say("unsupported image base");
        return 0;
    }
    // complete() demands at least one region, so an empty list cannot pass as proved. After the
    // first mismatch the && skips the remaining CRC reads.
    bool code = build_.complete();
    for (const portrait_fix_build::region& r : build_.regions) {
        std::uint32_t crc = 0;
        code = code && memory.region_crc(r.address, r.size, crc) && crc == r.crc;
    }
    if (!code) {
        say("code signature rejected");
        return 0;
    }
    std::uint8_t map[face_map_bytes];
    if (!memory.read(build_.face_map_address, map, sizeof map) ||
        std::memcmp(map, build_.face_map.data(), sizeof map) != 0) {
        say("table signature rejected");
        return 0;
    }
    // The resource table's count and address lie in the image; the refresh reads them
    // without a proof each time, so they are proved once here.
    std::uint16_t count = 0;
    std::uint32_t table = 0;
    if (!memory.read(build_.resource_count_address, &count, 2) || !memory.read(build_.resource_table_address, &table, 4)) {
        say("table signature rejected");
        return 0;
    }
    state_ = portrait_fix_state::armed;
    say("armed (waiting for original resource map)");
    return 1;
}

// Reads the table in one go and demands each id from 4000 to 4099 exactly once, under its expected
// name; entries with other ids are passed over. An entry holds its id in bytes 4 and 5, low byte
// first, and its string object's address in bytes 8 to 11.
std::uint32_t portrait_fix::check_resources(portrait_fix_memory& memory, std::uint32_t table) const {
    std::vector<std::uint8_t> entries(std::size_t(build_.resource_count) * resource_entry_size);
    if (!memory.read(table, entries.data(), entries.size())) return 0;
    bool seen[portrait_slots] = {};
    std::uint32_t moved = 0;
    for (std::size_t i = 0; i < build_.resource_count; ++i) {
        const std::uint8_t* e = entries.data() + i * resource_entry_size;
        const unsigned id = unsigned(e[4]) | unsigned(e[5]) << 8;
        if (id < portrait_resource_first || id >= portrait_resource_first + portrait_slots) continue;
        const unsigned slot = id - portrait_resource_first;
        if (seen[slot]) return 0;
        seen[slot] = true;
        std::uint32_t object = 0;
        std::memcpy(&object, e + 8, 4);
        std::string expected;
        // Resource 4025 must still carry the name of 4000, "portraits/0101a.jpg", because that is
        // the state to be corrected. A table that already has the new name is refused.
        portrait_resource_name(id == moved_resource ? portrait_resource_first : id, expected);
        char name[32];
        if (!read_name(memory, object, name, expected.size()) || !same_name(name, expected)) return 0;
        if (id == moved_resource) moved = object;
    }
    for (bool s : seen)
        if (!s) return 0;
    return moved;
}

int portrait_fix::refresh(portrait_fix_memory& memory) {
    if (state_ != portrait_fix_state::armed) return state_ == portrait_fix_state::applied ? 1 : 0;
    // The game's string assignment may send a message that comes back here.
    if (busy_.exchange(true)) return 0;
    // Clears the flag on every return below. It is built only after the exchange found the flag
    // clear, so a nested call leaves the flag to the outer one.
    struct release {
        std::atomic<bool>& flag;
        ~release() { flag.store(false); }
    } done{busy_};

    std::uint16_t count = 0;
    std::uint32_t table = 0;
    if (!memory.read_resident(build_.resource_count_address, &count, 2) ||
        !memory.read_resident(build_.resource_table_address, &table, 4)) {
        fail("resource map rejected");
        return 0;
    }
    if (count == 0 && table == 0) return 0;  // the game has not loaded its resources yet
    // Unless both values are zero, the table must be the complete one: a different count gives 0
    // without a look at the entries, and the fix then ends as failed.
    const std::uint32_t object = count == build_.resource_count ? check_resources(memory, table) : 0;
    if (!object) {
        fail("resource map rejected");
        return 0;
    }
    std::uint8_t map[face_map_bytes];
    // The table is compared again because it may have changed since init. Both targets are tested
    // for writing before the first change, so a refusal here leaves the game's memory as it was.
    if (!memory.read(build_.face_map_address, map, sizeof map) ||
        std::memcmp(map, build_.face_map.data(), sizeof map) != 0 ||
        !memory.writable(build_.face_map_address, sizeof map) || !memory.writable(object, 4)) {
        fail("table changed or metadata unwritable");
        return 0;
    }
    const std::string wanted = moved_resource_name;
    char name[32];
    // The name is read back through the object anew, as the assignment may have moved its text.
    // The face map is not written until this has succeeded.
    if (!memory.assign_string(build_.string_assign_address, object, moved_resource_name) ||
        !read_name(memory, object, name, wanted.size()) || std::memcmp(name, wanted.data(), wanted.size()) != 0) {
        fail("native string assignment failed");
        return 0;
    }
    const std::array<std::uint16_t, face_map_entries> fixed = corrected_face_map(build_.face_map);
    // `map` is reused for the read-back of all 224 bytes, and only a full match leads to applied.
    if (!memory.write(build_.face_map_address, fixed.data(), sizeof map) ||
        !memory.read(build_.face_map_address, map, sizeof map) || std::memcmp(map, fixed.data(), sizeof map) != 0) {
        fail("metadata verification failed");
        return 0;
    }
    state_ = portrait_fix_state::applied;
    say("applied: 9 selection WORDs and resource4025 path; player data untouched");
    return 1;
}
