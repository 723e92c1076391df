#pragma once
// The sprite manifest "sprites.tsv" of the HDAssets folder, its field rules, and the
// reading of a sprite's HD image (TGA or PNG). Platform-free: the bytes come in as they are
// read; the outcome lines go out as events that the shim writes to its detail log.
#include "shim/assets/hd_image.h"
#include "shim/assets/manifest_bounds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t sprite_line_limit = 1023;    // bytes of a line without its line end
constexpr std::size_t sprite_table_limit = 1024;   // entries
constexpr std::size_t sprite_name_limit = 255;     // normalised name
constexpr std::size_t sprite_image_path_limit = 100;  // the image path is shorter
constexpr std::size_t sprite_full_path_limit = 260;   // root + image path is shorter
constexpr unsigned sprite_width_max = 640;
constexpr unsigned sprite_height_max = 480;

// A texture name as the sprite table and the load hooks compare it: leading "./" and ".\"
// removed, "\" as "/", A-Z lower case, at most 255 bytes. False for an empty name, one
// with ":", control bytes or DEL, one starting or ending with "/", or one with an empty,
// "." or ".." component.
bool normalize_name(std::string_view name, std::string& out);
// 1 for "sprites/" + [a-z0-9_-]+ + ".tga" or ".png", shorter than 100 bytes, whose file name
// is no device name (con, prn, aux, nul, com1-9, lpt1-9).
int safe_sprite_path(std::string_view path);
// Decimal digits only, 1..maximum.
bool parse_dimension(std::string_view text, unsigned maximum, unsigned& out);
// Exactly 16 hexadecimal digits, either case.
bool parse_hash(std::string_view text, std::uint64_t& out);
// A name whose last component holds "font" or "mssans" belongs to the font overrides.
bool is_font_name(std::string_view normalised);

struct sprite_event {
    std::string outcome;   // "manifest-rejected", "manifest-duplicate", "hit", ...
    std::string original;  // texture name, or empty
    std::string image;     // image path, or empty
};
// "sprite-%s original=%s replacement=%s\n"
std::string sprite_event_line(const sprite_event& event);

struct sprite_entry {
    std::string name;       // normalised
    std::string image;      // safe sprite path (valid entries)
    unsigned width = 0, height = 0;  // native size
    std::uint64_t hash = 0;          // native RGBA hash, or the camp marker's
    bool valid = false;
    // Portraits only: the HD pixels (67 x 93) loaded at start-up, owned by the entry.
    std::shared_ptr<const std::vector<std::uint32_t>> pixels;
};

// Reads the manifest as its bytes arrive (any split). Every line with a name takes an
// entry, valid or not, so that a refused line still hides its name from the icon
// upscaling; a name listed twice is void in both lines. Refused lines become events. A
// line beyond the 1024th entry voids the whole table; so does read_error(). The reading
// also stops within the bounds of manifest_bounds.h (refused lines, size), keeping what it
// read up to there; stopped() then says the rest need not be read.
class sprite_manifest_parser {
public:
    explicit sprite_manifest_parser(std::size_t root_length) : root_length_(root_length) {}
    void feed(std::string_view bytes);
    // Ends the last line (a file need not end with a line end).
    void finish();
    // The file could not be read to its end: nothing of it is used.
    void read_error();
    bool stopped() const { return bounds.stopped() || voided_; }
    bool voided() const { return voided_; }
    unsigned valid_count() const;
    // The events as log lines, then the bounds' stop line if the reading stopped early.
    std::vector<std::string> log_lines() const;

    std::vector<sprite_entry> entries;
    std::vector<sprite_event> events;
    manifest_bounds bounds;

private:
    void line(std::string_view text, bool overlong);
    void refuse(sprite_event event);
    void void_table();
    std::size_t root_length_;
    // Only the first 1023 bytes of a line are kept; a NUL byte makes the line too long too.
    manifest_lines lines_{sprite_line_limit, true};
    bool first_line_ = true;
    bool voided_ = false;
};

// The first entry of an already normalised name, or null.
const sprite_entry* sprite_find(const std::vector<sprite_entry>& entries, std::string_view name);

// A sprite's HD image of exactly `width` x `height` canonical pixels (malloc'd; the caller
// frees it). A path ending in ".png" is read by the PNG reader with alpha kept, and a
// refusal names its reason; any other path as an uncompressed 32-bit TGA with its first
// row at the top, refused without a reason. The size is proved from the header and the
// file's length before any pixel buffer is allocated.
std::uint32_t* read_sprite_image(hd_image_source& file, std::string_view path, unsigned width, unsigned height,
                                 const char** reason);
std::uint32_t* tga_image_read(hd_image_source& file, unsigned width, unsigned height);
