#pragma once
// The HD base as built-in data: the inventory of every file an HD installation puts into
// a game folder, the files the launcher carries as its own resources, and the digest of
// the local pack. Every count, sum and pack offset is derived from these tables, so a
// release that ships other data needs no change of code.
#include "launcher/base/text.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace launcher {

struct HdRecord {
    Text path;            // relative to the game folder, backslashes
    Text sha256;          // of the installed file
    std::uint32_t size = 0;
    std::uint32_t stored = 0;  // size of its zlib entry in the pack
};

struct HdResourceFile {
    Text path;
    Text sha256;  // wins over the inventory's digest
    int resource = 0;
};

// Throws "Unbekannter HD-Paketstand." when a table is missing or malformed.
const std::vector<HdRecord>& hdInventory();
const std::vector<HdResourceFile>& hdResourceFiles();
// SHA-256 of the local pack (the entries of all inventory files in order).
Text hdPackDigest();

// The resource record whose path equals `path` ignoring case, if any.
const HdResourceFile* hdResourceFor(TextView path);

// Derived sizes, in 64 bits (the real data's sums need 32 bits, a larger release more).
struct HdPackSizes {
    std::uint64_t localPack = 0;   // all stored sizes
    std::uint64_t remotePack = 0;  // 8-byte header + stored sizes of non-resource records
    std::uint64_t installed = 0;   // all sizes
};
HdPackSizes hdPackSizes(const std::vector<HdRecord>& inventory);

// Parses the tables' texts (exposed for the consistency test); throws like hdInventory.
std::vector<HdRecord> parseHdInventory(std::string_view text);
std::vector<HdResourceFile> parseHdResources(std::string_view text);

// Empty when the tables agree: inventory paths strictly in ordinal order (so no
// duplicates), sizes and stored sizes non-zero, digests well-formed, every resource path
// in the inventory once, resource ids distinct. Otherwise the first fault found.
std::string hdTablesFault(const std::vector<HdRecord>& inventory, const std::vector<HdResourceFile>& resources);

}  // namespace launcher
