#pragma once
// HD packages beyond the 1.0.20 base: the "hd" kind carries changed files inline, the
// "hd-index" kind only an index whose file data lies in byte ranges of mod archives; the
// built-in step from 1.0.13 to 1.0.20 is a plan over the launcher's own resource files.
// Platform-free: the staged game folder is reached through `HdFolder`, so the reading
// rules, the order of the steps and the protection of a user's own files are tested in
// the core with files in memory.
#include "launcher/base/text.h"
#include "launcher/content/readers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace launcher::modules {

inline constexpr std::uint32_t kMaxHdEntries = 5000;
inline constexpr std::uint32_t kMaxHdFileSize = 134217728;
inline constexpr std::uint64_t kMaxHdPackageTotal = 2147483648ull;
inline constexpr std::uint32_t kMaxHdAccepted = 256;

extern const char16_t kOwnHdTable[];   // "Eigene HD-Tabelle gefunden. Bitte die Zuordnung prüfen."
extern const char16_t kOwnOrOther[];   // "Eigene oder abweichende Datei gefunden. Update gestoppt, …\n"

// One file of an update plan (from an index, or from the resources for the 1.0.20 step).
struct HdPlanEntry {
    Text path;                  // relative to the game folder, backslashes
    Text sha;
    std::uint32_t archive = 0;  // 0: the file can only come from a resource
    std::uint32_t offset = 0;
    std::uint32_t stored = 0;
    std::uint32_t size = 0;
    std::vector<Text> accepted;  // digests of earlier versions that may be replaced
};

// One file of an inline ("hd") package.
struct HdInlineEntry {
    Text path;
    Text oldSha;  // "-": the file must not exist
    Text newSha;
    std::uint32_t size = 0;
    Bytes data;   // zlib stream
};

// A package path with "/" turned into "\": exactly "D3D_Dll.dll", or a path below
// "HDAssets" naming an image or one of the four manifests, every component a safe name.
// Anything else: "Unpassendes oder beschädigtes Mod-Paket.".
Text hdPackagePath(TextView raw);

// The kind-specific part of a package after its header, read whole and checked before a
// single file is touched. Malformed: "Unpassendes oder beschädigtes Mod-Paket.".
std::vector<HdPlanEntry> readHdIndex(ByteCursor& cursor, std::uint32_t count);
std::vector<HdInlineEntry> readHdInline(ByteCursor& cursor, std::uint32_t count);

// The plan of the built-in step to 1.0.20: the launcher's resource files.
std::vector<HdPlanEntry> builtInHdPlan();

// The staged game folder as the HD application sees it.
struct HdFolder {
    // SHA-256 of the file at `path`, nullopt when there is none; throws when it cannot be
    // told (a link, a folder, an unreadable file).
    std::function<std::optional<Text>(TextView path)> digestOf;
    // Replaces (or creates, with its folders) the file at `path` with `bytes` and proves
    // that it now has `sha`.
    std::function<void(TextView path, const Bytes& bytes, TextView sha)> write;
    // The bytes of a launcher resource, nullopt when it is missing.
    std::function<std::optional<Bytes>(int resource)> resource;
    // `length` bytes at `offset` of mod archive `archive`.
    std::function<Bytes(std::uint32_t archive, std::uint32_t offset, std::uint32_t length)> part;
    std::function<void(int)> progress;
};

// What an application did beyond the files.
struct HdApplied {
    std::vector<Text> kept;  // the user's own files left in place, in plan order
    Text hdDigest;           // the record's new shim digest
};

// Runs the plan over the folder. `hdDigest` is the record's shim digest, which the
// shim on disk must have before it is touched.
HdApplied applyHdPlan(const std::vector<HdPlanEntry>& plan, const HdFolder& folder, TextView hdDigest);
// The same for the entries of an inline package.
HdApplied applyHdInline(const std::vector<HdInlineEntry>& entries, const HdFolder& folder, TextView hdDigest);

}  // namespace launcher::modules
