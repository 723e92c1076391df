#pragma once
// Font overrides: the game draws its text from five bitmap fonts, each one strip 3136
// pixels wide. fonts.tsv names an HD strip (5018 pixels wide, hd(height) rows) for each,
// installed only when the game's strip has the content hash the manifest names, so another
// game version or a modded font keeps its own look. Platform-free: files through
// `asset_files`, the registry of shadows through `font_registry`, log lines through
// `asset_log`.
#include "shim/assets/asset_override_core.h"
#include "shim/assets/manifest_bounds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr unsigned font_count = 5;
constexpr unsigned font_native_width = 3136;
constexpr unsigned font_hd_width = 5018;  // hd(3136)
constexpr std::size_t font_line_limit = 254;      // bytes of a line without its line end
constexpr std::size_t font_path_limit = 100;      // the image path is shorter
constexpr std::size_t font_full_path_limit = 260; // root + image path is shorter (UTF-16 units)

struct font_spec {
    const char* name;      // as the game loads it, lower case
    unsigned native_height;
};
// The five fonts, by index.
extern const font_spec font_specs[font_count];

// 0..4 for one of the five font names (without case, after leading "./" or ".\" pairs), else -1.
int font_index(std::string_view name);
// 1 for "fonts/" + [a-z0-9_-]+ + ".tga" or ".png", shorter than 100 bytes, whose file name is
// no device name (con, prn, aux, nul, com1-9, lpt1-9).
int safe_font_path(std::string_view path);
// The length of a UTF-8 text in UTF-16 code units (the unit Windows' path limit counts).
std::size_t utf16_length(std::string_view utf8);

struct font_config {
    std::string image;       // safe font path; empty until configured
    std::uint64_t hash = 0;  // native RGBA hash of the game's strip
    bool configured() const { return !image.empty(); }
};

// "font-%s original=%s replacement=%s\n"
std::string font_event_line(std::string_view outcome, std::string_view original, std::string_view image);

// Reads fonts.tsv as its bytes arrive (any split), within the bounds of manifest_bounds.h.
// Each refused line is one log line; the first line of a font stays in force.
class font_manifest_parser {
public:
    explicit font_manifest_parser(std::size_t root_length) : root_length_(root_length) {}
    void feed(std::string_view bytes);
    void finish();
    bool stopped() const { return bounds.stopped(); }
    unsigned configured() const;
    // The refusals, then the bounds' stop line if the reading stopped early.
    std::vector<std::string> log_lines() const;

    font_config fonts[font_count];
    std::vector<std::string> events;
    manifest_bounds bounds;

private:
    void line(std::string_view text, bool overlong);
    void refuse(std::string_view outcome, std::string_view name, std::string_view image);
    std::size_t root_length_;
    // Only the first 254 bytes of a line are kept.
    manifest_lines lines_{font_line_limit, false};
    bool first_line_ = true;
};

// The registry operations the font overrides use (non-zero on success).
struct font_registry {
    virtual ~font_registry() = default;
    virtual int texture_size(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) = 0;
    virtual int native_rgba_hash(std::uint32_t texture, std::uint64_t& hash) = 0;
    virtual int replace_font_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t pitch) = 0;
};

class font_overrides {
public:
    // Forgets everything, finds the root beside `exe_path` (UTF-8) and reads fonts.tsv;
    // returns the number of fonts configured.
    unsigned init(const std::string& exe_path, asset_files& files, asset_log log);
    // 1 when an HD strip was installed into `texture` (loaded as `name`).
    int texture(const char* name, std::uint32_t texture, asset_files& files, font_registry& registry);

    const std::string& root() const { return root_; }
    const font_config& config(unsigned index) const { return fonts_[index]; }

private:
    void log(std::string_view outcome, std::string_view original, std::string_view image) const;
    std::string root_;
    font_config fonts_[font_count];
    asset_log log_;
};
