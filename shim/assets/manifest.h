#pragma once
// The background manifest "manifest.tsv" of the HDAssets folder and the path and name rules
// it is read with. Platform-free: the bytes come in as they are read, the outcome lines go
// out as events that the shim writes to its detail log.
#include "shim/assets/manifest_bounds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t asset_name_limit = 239;       // normalised names and relative paths
constexpr std::size_t asset_line_limit = 510;       // manifest line without its line end
constexpr std::size_t asset_manifest_limit = 512;   // entries
constexpr std::size_t asset_path_limit = 259;       // root + relative path

// 1 when `path` may be joined to the HDAssets root: printable ASCII without ":*?"<>|",
// at most 239 bytes, relative, no empty, ".", ".." or device-name components, no
// component ending in a space or a dot. "/" and "\" both separate.
int safe_relative_path(std::string_view path);

// A texture name as the manifest and the load hooks compare it: leading "./" and ".\"
// removed, "\" as "/", A-Z lower case. False for an empty name, a name with control bytes
// or DEL, or one longer than 239 bytes after the cut.
bool normalize_background_name(std::string_view name, std::string& out);

struct asset_event {
    std::string outcome;      // "manifest-rejected", "candidate", "hit native=640x480 hd=1024x768", ...
    std::string original;     // texture name, or empty
    std::string replacement;  // relative or full path, or empty
};
// "asset-%s original=%s replacement=%s\n"
std::string asset_event_line(const asset_event& event);

struct manifest_entry {
    std::string name;         // normalised
    std::string replacement;  // as written; a safe relative path
};

// Reads the manifest as its bytes arrive (any split), line by line into at most 512
// entries; each refused line becomes an event. `root_length` is the byte length of the
// HDAssets root that the replacements are joined to. The reading stops within the bounds
// of manifest_bounds.h: then `stopped()` is true and the rest need not be read at all.
class manifest_parser {
public:
    explicit manifest_parser(std::size_t root_length) : root_length_(root_length) {}
    void feed(std::string_view bytes);
    // Ends the last line (a file need not end with a line end).
    void finish();
    bool stopped() const { return bounds.stopped(); }

    std::vector<manifest_entry> entries;
    std::vector<asset_event> events;  // at most manifest_refusal_limit
    manifest_bounds bounds;

private:
    void consume(std::string_view bytes);
    void line(std::string_view text);
    void refuse(asset_event event);
    std::size_t root_length_;
    std::string pending_;
    bool overlong_ = false;   // skipping the rest of a line that was too long
    bool first_line_ = true;
};

// The entry for an already normalised name, or null.
const manifest_entry* manifest_find(const std::vector<manifest_entry>& entries, std::string_view name);
