/*
 * Decides which of the game's font strips get an HD image and installs it. init derives the
 * HDAssets root from the program's path and passes fonts.tsv in blocks through
 * font_manifest_parser, whose accepted lines become the per-font configuration. texture then works
 * from that configuration: it matches name, size and content hash, reads the image and hands the
 * pixels to the registry. A font's index in font_specs is the link between the names, the parser's
 * table and the stored configuration.
 */
#include "shim/assets/font_override_core.h"

#include "shim/assets/sprite_manifest.h"
#include "shim/assets/texture_pixels.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// Names must stay lower case, because font_index lowers only the name it is given.
const font_spec font_specs[font_count] = {
    {"mssans8_neu.bmp", 13}, {"mssans10_neu.bmp", 16}, {"font15_18px.tga", 18},
    {"mssans8kursiv.bmp", 13}, {"mssansbold8.bmp", 13},
};

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Expects lower case: "CON" passes here and is refused by the character check in safe_font_path.
bool device_stem(std::string_view s) {
    if (s == "con" || s == "prn" || s == "aux" || s == "nul") return true;
    return s.size() == 4 && (s.substr(0, 3) == "com" || s.substr(0, 3) == "lpt") && s[3] >= '1' && s[3] <= '9';
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The image reader returns a malloc'd buffer, so unique_ptr needs free in place of delete.
struct pixels_free {
    void operator()(std::uint32_t* p) const { std::free(p); }
};

}  // namespace

// Strips the prefix pairs, then compares whole names, so ".\./MSSans8_NEU.bmp" gives 0. Other
// folders are not stripped, and a name that has one gives -1. The length check comes first and
// keeps name[k] in range.
int font_index(std::string_view name) {
    while (name.size() >= 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name.remove_prefix(2);
    for (unsigned i = 0; i < font_count; ++i) {
        const std::string_view known = font_specs[i].name;
        if (name.size() != known.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < known.size() && same; ++k) same = lower(name[k]) == known[k];
        if (same) return static_cast<int>(i);
    }
    return -1;
}

// The stem may hold no dot or separator, which rules out subfolders, ".." and double extensions:
// "fonts/a.b.tga" has the stem "a.b" and is refused. The length limit counts the folder and the
// extension too.
int safe_font_path(std::string_view path) {
    constexpr std::string_view folder = "fonts/";
    if (path.size() >= font_path_limit || path.substr(0, folder.size()) != folder) return 0;
    const std::string_view file = path.substr(folder.size());
    if (!ends_with(file, ".tga") && !ends_with(file, ".png")) return 0;
    const std::string_view stem = file.substr(0, file.size() - 4);
    if (stem.empty() || device_stem(stem)) return 0;
    for (char c : stem)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return 0;
    return 1;
}

// Characters of one, two and four bytes, seven bytes in all, count 1 + 1 + 2 = 4. The input is
// taken to be valid UTF-8; nothing here checks it.
std::size_t utf16_length(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++n;  // each lead byte starts a character
        if (c >= 0xF0) ++n;           // characters beyond the BMP take a surrogate pair
    }
    return n;
}

std::string font_event_line(std::string_view outcome, std::string_view original, std::string_view image) {
    std::string out = "font-";
    out.append(outcome).append(" original=").append(original).append(" replacement=").append(image) += '\n';
    return out;
}

unsigned font_manifest_parser::configured() const {
    unsigned n = 0;
    for (const font_config& f : fonts) n += f.configured() ? 1 : 0;
    return n;
}

std::vector<std::string> font_manifest_parser::log_lines() const {
    std::vector<std::string> out = events;
    // The stop line goes into the copy only, so repeated calls don't pile it up in events.
    if (bounds.stopped()) out.push_back(bounds.stop_line("font-"));
    return out;
}

void font_manifest_parser::refuse(std::string_view outcome, std::string_view name, std::string_view image) {
    events.push_back(font_event_line(outcome, name, image));
    bounds.refused();
}

void font_manifest_parser::feed(std::string_view bytes) {
    lines_.feed(bytes, bounds, [this] { return stopped(); },
                [this](std::string_view text, bool overlong) { line(text, overlong); });
}

void font_manifest_parser::finish() {
    lines_.finish([this] { return stopped(); }, [this](std::string_view text, bool overlong) { line(text, overlong); });
}

void font_manifest_parser::line(std::string_view text, bool overlong) {
    if (overlong) {
        refuse("manifest-line-too-long", "", "");
        return;
    }
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Editors on Windows like to start a text file with a byte-order mark.
    if (first_line_ && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    first_line_ = false;
    if (text.empty() || text[0] == '#') return;
    // A valid line has exactly two tabs: name, image, hash. A missing first tab carries npos over
    // to tab2, so one test covers both.
    const std::size_t tab1 = text.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : text.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos || text.find('\t', tab2 + 1) != std::string_view::npos ||
        text.find('\0') != std::string_view::npos) {
        refuse("manifest-invalid", "", "");
        return;
    }
    const std::string_view name = text.substr(0, tab1);
    const std::string_view image = text.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view hash_text = text.substr(tab2 + 1);
    const int index = font_index(name);
    std::uint64_t hash = 0;
    // The order matters: once safe_font_path has passed, the image is plain ASCII, so its byte
    // count equals its UTF-16 length and can be added to root_length_. With a root of 200 units,
    // an image of 59 bytes is accepted (259) and one of 60 is refused (260).
    if (index < 0 || !safe_font_path(image) || !parse_hash(hash_text, hash) ||
        root_length_ + image.size() >= font_full_path_limit) {
        refuse("manifest-rejected", name, image);
        return;
    }
    font_config& f = fonts[index];
    // Only accepted lines fill an entry, so a refused line doesn't block a later good one for the
    // same font.
    if (f.configured()) {
        refuse("manifest-duplicate", name, image);
        return;
    }
    f.image = std::string(image);
    f.hash = hash;
}

void font_overrides::log(std::string_view outcome, std::string_view original, std::string_view image) const {
    if (log_) log_(font_event_line(outcome, original, image));
}

unsigned font_overrides::init(const std::string& exe_path, asset_files& files, asset_log log) {
    // Old state is cleared before anything can fail, so an early return leaves no fonts from a
    // previous init.
    for (font_config& f : fonts_) f = font_config{};
    root_.clear();
    log_ = std::move(log);
    const std::size_t cut = exe_path.find_last_of("/\\");
    if (cut == std::string::npos) return 0;
    // "C:\Game\game.exe" gives "C:\Game\HDAssets\". Without a separator there is no folder to
    // start from, and root_ stays empty.
    std::string root = exe_path.substr(0, cut + 1) + "HDAssets\\";
    if (utf16_length(root) >= font_full_path_limit) return 0;
    root_ = std::move(root);

    std::unique_ptr<asset_file> file = files.open(root_ + "fonts.tsv");
    if (!file) {
        // The parameter log hides the member function and has already been moved from, hence
        // this->.
        this->log("manifest-missing", "", "HDAssets/fonts.tsv");
        return 0;
    }
    font_manifest_parser parser(utf16_length(root_));
    char block[4096];
    while (!parser.stopped()) {
        std::size_t got = 0;
        // A read error ends the reading; what was read up to there holds, as for a file cut short.
        if (!file->read(block, sizeof block, got) || got == 0) break;
        parser.feed(std::string_view(block, got));
    }
    parser.finish();
    if (log_)
        for (const std::string& line : parser.log_lines()) log_(line);
    // Copied after finish, so that a last line without a line end can still count.
    for (unsigned i = 0; i < font_count; ++i) fonts_[i] = parser.fonts[i];
    const unsigned n = parser.configured();
    if (log_) {
        char summary[64];
        std::snprintf(summary, sizeof summary, "font-manifest entries=%u unicode=1\n", n);
        log_(summary);
    }
    return n;
}

int font_overrides::texture(const char* raw, std::uint32_t texture, asset_files& files, font_registry& registry) {
    if (!raw || !texture) return 0;
    // Name and size are compared before the hash, so other textures leave early and without a log
    // line.
    const int index = font_index(raw);
    if (index < 0 || !fonts_[index].configured()) return 0;
    const font_spec& spec = font_specs[index];
    const font_config& font = fonts_[index];
    std::uint32_t w = 0, h = 0;
    if (!registry.texture_size(texture, w, h) || w != font_native_width || h != spec.native_height) return 0;

    std::uint64_t hash = 0;
    const bool hashed = registry.native_rgba_hash(texture, hash) != 0;
    if (!hashed || hash != font.hash) {
        if (log_) {
            char line[80];
            // The text is 64 characters with both hashes at 16 digits, so it fits the buffer. When
            // the hash could not be computed, actual shows as zeros.
            std::snprintf(line, sizeof line, "font-identity expected=%016" PRIx64 " actual=%016" PRIx64 "\n",
                          font.hash, hashed ? hash : 0);
            log_(line);
        }
        log("source-mismatch", spec.name, font.image);
        return 0;
    }

    const unsigned height = static_cast<unsigned>(hd(static_cast<int>(spec.native_height)));
    std::unique_ptr<std::uint32_t, pixels_free> px;
    // A path that fails these checks leaves px null and ends in the same "invalid-or-missing"
    // result as a file that doesn't open.
    if (safe_font_path(font.image) && utf16_length(root_) + font.image.size() < font_full_path_limit) {
        if (std::unique_ptr<asset_file> file = files.open(root_ + font.image)) {
            const char* reason = nullptr;
            px.reset(read_sprite_image(*file, font.image, font_hd_width, height, &reason));
            // A reader's refusal gives two log lines: its own reason here and "invalid-or-missing"
            // below.
            if (!px && reason) log(reason, "", font.image);
        }
    }
    if (!px) {
        log("invalid-or-missing", spec.name, font.image);
        return 0;
    }
    // Installed with the rows that were read: the HD strip is hd(height) rows high.
    const int ok = registry.replace_font_texture(texture, px.get(), font_hd_width, height, font_hd_width * 4);
    log(ok ? "hit" : "apply-failed", spec.name, font.image);
    return ok ? 1 : 0;
}
