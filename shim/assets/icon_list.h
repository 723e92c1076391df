#pragma once
// The game's icon bitmaps that the shim enlarges with the bicubic filter (icon_upscale.h)
// when no sprite manifest entry names them: 644 names with their native sizes, sorted by
// the bytes of the name. Platform-free.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct icon_entry {
    const char* name;  // normalised: folder + name, lower case, "/" separators
    std::uint16_t width, height;
};

constexpr std::size_t icon_count = 644;
constexpr unsigned icon_width_max = 151;
constexpr unsigned icon_height_max = 173;

// The whole list, icon_count entries in byte order of their names.
const icon_entry* icon_list();
// The entry of an already normalised name (bisection), or null.
const icon_entry* icon_find(std::string_view name);
