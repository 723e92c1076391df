#pragma once
// The HD player portraits: "portraits.tsv" of HDAssets names one HD image for each of the
// 100 faces (four groups of 25), loaded once at start-up into the sprite table, where the
// texture loads and the line-up overlay find them like any sprite. Platform-free.
#include "shim/assets/asset_override_core.h"
#include "shim/assets/sprite_manifest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr unsigned portrait_slots = 100;
constexpr unsigned portrait_width = 42, portrait_height = 58;        // native
constexpr unsigned portrait_hd_width = 67, portrait_hd_height = 93;  // hd(42) x hd(58)
constexpr unsigned portrait_resource_first = 4000;                   // resource ids 4000..4099
constexpr std::size_t portrait_line_limit = 1023;
constexpr std::size_t portrait_root_limit = 246;
constexpr std::string_view portrait_header = "# R3HD comic-watercolor portraits v1";

// The expected native RGBA hashes of the 100 portraits of the supported game build, by slot.
using portrait_hashes = std::array<std::uint64_t, portrait_slots>;

// The slot (0..99) of a portrait name "portraits/0GNNc.jpg" (G 1-4, NN 01-05, c a-f, NN 01
// only with a), or -1.
int portrait_slot(std::string_view name);
// The game's file name of portrait resource `id` (4000..4099); false for any other id.
bool portrait_resource_name(unsigned id, std::string& out);

struct portrait_line {
    std::string name;   // "portraits/0GNNc.jpg"
    std::string image;  // safe sprite path
};

// Reads the whole manifest: the header, then exactly 100 lines, one per slot, each within
// its rules, no name already in `sprites`. False (the whole manifest refused) otherwise;
// on success `out` holds the lines by slot.
bool parse_portrait_manifest(std::string_view text, const std::vector<sprite_entry>& sprites,
                             const portrait_hashes& hashes, std::size_t root_length,
                             std::array<portrait_line, portrait_slots>& out);

// Loads the portraits of root + "portraits.tsv" into `sprites` (appending one valid entry
// with its HD pixels per face whose image reads as 67 x 93 and fully opaque) and returns
// how many were loaded. A missing manifest is silent; every other outcome is a log line.
unsigned load_portraits(const std::string& root, asset_files& files, const portrait_hashes& hashes,
                        std::vector<sprite_entry>& sprites, const asset_log& log);
