#pragma once
// The world's HD update to 1.0.28: the files that change against the 1.0.20 base, as an
// "hd" package (inline, from 1.0.20) and as an "hd-index" package whose data lie in a
// second mod archive, plus the twins the launcher must refuse. Bodies only: r3tool signs
// them.
#include "testworld/gen/world.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testworld {

// One file of the update: its path, the 1.0.20 file it replaces (empty: none) and the new
// bytes.
struct HdUpdateFile {
    std::string path;
    std::string oldSha;  // "-" when the base has no such file
    Bytes bytes;
};

// The shim 1.0.28 (from the world's parts), one sprite changed, one left at its base
// state in the profile but changed by the update, one new sprite and "HDAssets\sprites.tsv".
// `shim1020` is the base's shim (the world's part, or the shim a build links).
std::vector<HdUpdateFile> hdUpdateFiles(const World& world, const Bytes& shim1020);

// "R3MOD1", kind, versions, expiry and count: the header every package body begins with.
Bytes packageHeader(const std::string& kind, const std::string& from, const std::string& to, std::uint32_t expiry,
                    std::uint32_t count);

// An "hd" body from `from` to `to` carrying the files inline.
Bytes hdInlineBody(const std::string& from, const std::string& to, std::uint32_t expiry,
                   const std::vector<HdUpdateFile>& files);

// An "hd-index" body (from "0.0") and the mod archive `archiveId` holding its data: a
// stored ZIP member "HD-Daten.bin" whose bytes are the files' raw deflate streams in turn.
// Each entry accepts its old digest, except `notAccepted` (a file the base state lets
// through on its own).
struct HdIndexPackage {
    Bytes body;
    Bytes archive;
};
HdIndexPackage hdIndexPackage(const std::string& to, std::uint32_t expiry, std::uint32_t archiveId,
                              const std::vector<HdUpdateFile>& files, const std::string& notAccepted);

}  // namespace testworld
