#pragma once
// The test world: the installations of the game that the launcher is tested against and
// the build-data tables that make the launcher recognise exactly them. Everything follows
// from one seed; building twice gives identical bytes.
//
// Layout of the written world (documented for its users in docs/testworld.md):
//   OUT/manifest.tsv            every entry: path, size, SHA-256, what it stands for
//   OUT/data/NAME.tsv           the build-data tables of this world
//   OUT/installations/NAME/...  original installations and their variants
//   OUT/links/...               folder links for the path rules (made with symlink())
//   OUT/parts/NAME              every part below 1 MiB on its own (FXP states, HD files)
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testworld {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    enum class Kind { File, Folder, Link };
    Kind kind = Kind::File;
    std::string path;                    // relative to OUT, '/' separated
    std::shared_ptr<const Bytes> bytes;  // File
    std::string linkTarget;              // Link: target relative to the link's folder
    std::string standsFor;               // what the entry is in the real world
};

struct Options {
    std::uint64_t seed = 1;
    // Named parts replaced by files of later stand-ins (`--part NAME=FILE`), e.g. the
    // stand-in renderer as "renderer-gog" / "renderer-cd".
    std::map<std::string, Bytes> parts;
    // Files added to every installation at the given relative path (`--add REL=FILE`),
    // e.g. the stand-in game's logic library.
    std::map<std::string, Bytes> added;
};

struct World {
    std::vector<Entry> entries;
    // Build-data tables: file name without ".tsv" -> text.
    std::map<std::string, std::string> tables;
    // Part name -> bytes, after overrides (what every installation was made of).
    std::map<std::string, std::shared_ptr<const Bytes>> parts;
};

// Names of the parts `Options::parts` may replace.
std::vector<std::string> partNames();

World buildWorld(const Options& options);

std::string manifestText(const World& world);

// Writes the world below `out`. An existing `out` must be empty or hold an earlier world
// (its manifest.tsv), which is replaced. Returns an error text, empty on success.
std::string writeWorld(const World& world, const std::filesystem::path& out);

std::string sha256Hex(const Bytes& bytes);

}  // namespace testworld
