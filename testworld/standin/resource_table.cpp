// The game's resource table, as the supported build loads it at start-up: 2522 entries of
// 12 bytes (a 16-bit id at + 4, a string object at + 8 whose first field points to the
// file name), its count at 0x8EAA7C and its address at 0x8EAA80 in the game's image, the
// portraits 4000..4099 among them with the build's one wrong name (4025 names the first
// group's first face). The game's string assignment at 0x7E0A8E jumps through a pointer
// the game fills here. The "faces" step reports what the face selection table and
// resource 4025 hold afterwards.
#include "testworld/gen/portrait_build.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace standin_resources {

namespace {

constexpr std::uint32_t kCountAt = 0x8EAA7C, kTableAt = 0x8EAA80, kFaceMapAt = 0x888870;
constexpr unsigned kEntries = 2522;

struct GameString {
    char* text;
    std::uint32_t length, capacity;
};

template <class T>
T* at(std::uint32_t address) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

// The game's string assignment: a member function, the text its one argument.
GameString* __attribute__((thiscall)) assign(GameString* self, const char* text) {
    const std::size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return self;
    std::memcpy(copy, text, n + 1);
    self->text = copy;
    self->length = static_cast<std::uint32_t>(n);
    self->capacity = static_cast<std::uint32_t>(n);
    return self;
}

std::string portraitName(unsigned id) {
    const unsigned s = id - 4000, d = s / 25 + 1, r = s % 25;
    char t[32];
    if (r == 0) std::snprintf(t, sizeof t, "portraits/%02u01a.jpg", d);
    else std::snprintf(t, sizeof t, "portraits/%02u%02u%c.jpg", d, (r - 1) / 6 + 2, char('a' + (r - 1) % 6));
    return t;
}

GameString* object_of(unsigned id) {
    const std::uint32_t table = *at<std::uint32_t>(kTableAt);
    for (unsigned i = 0; table && i < *at<std::uint16_t>(kCountAt); ++i) {
        const std::uint8_t* e = at<std::uint8_t>(table + i * 12);
        if ((e[4] | e[5] << 8) == int(id)) return *reinterpret_cast<GameString* const*>(e + 8);
    }
    return nullptr;
}

}  // namespace

// Loads the table; false when memory for it is missing.
bool load() {
    auto* entries = static_cast<std::uint8_t*>(std::calloc(kEntries, 12));
    auto* objects = static_cast<GameString*>(std::calloc(kEntries, sizeof(GameString)));
    if (!entries || !objects) return false;
    for (unsigned i = 0; i < kEntries; ++i) {
        // The portraits lie in the middle of the table, in their order.
        const unsigned id = i >= 1200 && i < 1300 ? 4000 + (i - 1200) : 100 + i;
        const std::string name = id >= 4000 && id < 4100 ? portraitName(id == 4025 ? 4000 : id) : "bild/" + std::to_string(id) + ".bmp";
        assign(&objects[i], name.c_str());
        entries[i * 12 + 4] = std::uint8_t(id);
        entries[i * 12 + 5] = std::uint8_t(id >> 8);
        GameString* object = &objects[i];
        std::memcpy(entries + i * 12 + 8, &object, 4);
    }
    *at<void*>(testworld::kStringAssignSlot) = reinterpret_cast<void*>(&assign);
    *at<std::uint32_t>(kTableAt) = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entries));
    *at<std::uint16_t>(kCountAt) = kEntries;
    return true;
}

// Entries 47-55 of the face selection table and the name of resource 4025.
std::string faces() {
    std::string out;
    for (unsigned i = 47; i <= 55; ++i) out += (out.empty() ? "" : ",") + std::to_string(at<std::uint16_t>(kFaceMapAt)[i]);
    const GameString* s = object_of(4025);
    return out + " resource4025=" + (s && s->text ? s->text : "-");
}

}  // namespace standin_resources
