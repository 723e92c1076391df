#pragma once
// The match ticker and its TV panel without Windows: recognising the supported build of the
// match library, telling its drawing calls apart by call site, collecting the ticker's
// lines as the module draws them, and the panel's geometry, colours, line layout,
// background and scaling. The Win32 side (match_panel.cpp) reads the module and the game's
// stack, draws the panel's shapes and texts with GDI and composes it into the native
// picture.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- the supported build --------------------------------------------------------------

enum class MatchEffect : std::uint8_t { none, panel, display_2, display_3, label_4, label_5, label_6, ticker };

// One recognised drawing call: the export, the return offset of its call site, the argument
// (1-based) whose value, less the module base, lies in [first, last].
struct MatchCallSite {
    std::string export_name;
    std::uint32_t return_offset = 0;
    unsigned argument = 0;
    std::uint32_t first = 0, last = 0;
    MatchEffect effect = MatchEffect::none;
};

// What a ticker text's selector (fourth argument less the base) means.
enum class TickerLine : std::int8_t { unknown = -3, clear = -2, start = -1, score = 4, line1 = 1, line2 = 2, line3 = 3 };
struct TickerSelector {
    std::uint32_t offset = 0;
    TickerLine meaning = TickerLine::unknown;
};

struct MatchLayout {
    bool valid = false;
    std::uint32_t size = 0, crc32 = 0, relocated_from = 0;
    std::vector<std::uint32_t> code;  // offsets of the 12-byte sequences
    std::vector<MatchCallSite> calls;
    std::vector<TickerSelector> lines;
};
// The layout of the build data (table "match_module"), parsed once; `valid` false when a row
// is missing or malformed.
const MatchLayout& match_layout();
MatchLayout match_layout_parse();

constexpr std::size_t match_code_length = 12;

// Why a module was not accepted (none = accepted).
enum class MatchRefusal : std::uint8_t { none, no_layout, file_unreadable, size, checksum, code_unreadable, code };
const char* match_refusal_text(MatchRefusal r);

// The module is accepted when the file has the build's size and CRC-32 and each code
// sequence of the loaded module matches the file: 8 bytes equal, then the file's 32-bit
// value plus (base - relocated_from). `loaded(offset, out, 12)` reads the loaded module and
// answers false when it cannot. `file` is what was read of the file (at most size + 1 bytes).
using MatchModuleReader = bool (*)(void* context, std::uint32_t offset, std::uint8_t* out, std::size_t size);
MatchRefusal match_check_module(const MatchLayout& layout, const std::uint8_t* file, std::size_t file_size,
                                std::uint32_t base, MatchModuleReader loaded, void* context);

// The effect of one renderer call: `args[0]` is the first argument. `export_name` is the
// export called; `return_offset` its return address less the base.
struct MatchCall {
    MatchEffect effect = MatchEffect::none;
    const MatchCallSite* site = nullptr;
};
MatchCall match_classify(const MatchLayout& layout, const char* export_name, std::uint32_t return_offset,
                         const std::uint32_t* args, unsigned arg_count, std::uint32_t base);
TickerLine match_ticker_line(const MatchLayout& layout, std::uint32_t selector_offset);

// ---- the captured ticker ---------------------------------------------------------------

constexpr unsigned ticker_lines = 4;
constexpr unsigned ticker_slot = 192;  // 191 characters and the terminator

struct TickerText {
    char16_t line[ticker_lines][ticker_slot] = {};
    unsigned max = 0;        // highest line filled
    bool flag = false;       // the score layout was announced
    bool capturing = false;  // a ticker is being collected
    std::uint32_t serial = 0;
};

// Clears every line and counts a change.
void ticker_clear(TickerText& tv);
// One ticker text drawn by the module: `text` holds the `available` bytes that could be read
// from the text's address (the caller reads at most ticker_slot). A text without a
// terminator within ticker_slot bytes ends the capture.
void ticker_capture(TickerText& tv, TickerLine meaning, const char* text, std::size_t available);
// Code page 1252 to UTF-16; false when the result would not fit `capacity` - 1 characters.
bool cp1252_to_utf16(const char* text, std::size_t length, char16_t* out, std::size_t capacity);
std::size_t ticker_length(const char16_t* line);

// ---- the panel -------------------------------------------------------------------------

// The scale percentage for a native screen width m.
std::uint32_t match_scale_percent(std::uint32_t m);

struct MatchPanel {
    std::int32_t x = 0, y = 0, width = 0, height = 0;  // width 0: no panel
};
// Placement for a ticker bitmap draw of `bw` x `bh` at (x, t0) on an m x v native screen;
// width 0 when the draw is not the ticker.
MatchPanel match_place_panel(std::uint32_t m, std::uint32_t v, std::int32_t x, std::int32_t t0, std::uint32_t bw,
                             std::uint32_t bh);

// Whether a panel of width t at (x, y) may be composed into a w x h picture.
bool match_panel_fits(const MatchPanel& p, std::uint32_t w, std::uint32_t h);

enum class TickerSymbol : std::uint8_t { yellow_card, red_card, ball, flag };
struct TickerAccent {
    std::uint8_t r = 0, g = 0, b = 0;
    TickerSymbol symbol = TickerSymbol::flag;
};
TickerAccent ticker_accent(const char16_t* line0);

// Where the ticker layout's lines go (panel picture of 1280 x 320).
struct TickerRow {
    unsigned line = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0, size = 0;
};
struct TickerRows {
    TickerRow row[ticker_lines];
    unsigned count = 0;  // row[0] is line 0
    bool separator = false;
    std::int32_t separator_y = 0;  // the separator spans y + 77 .. y + 79 of line 0
};
TickerRows ticker_rows(const TickerText& tv);

constexpr std::uint32_t tv_width = 1280, tv_height = 320;
// The background of pixel (i, j): a dark blue gradient from top to bottom with faint
// diagonal stripes, as 0xFFRRGGBB.
std::uint32_t tv_background(std::uint32_t i, std::uint32_t j);
void tv_fill_background(std::uint32_t* pixels);  // 1280 x 320, rows of 5120 bytes

// Scales the 1280 x 320 picture to t x t/4 into `out` (t x t/4 pixels, alpha 0xFF): each
// pixel the rounded-down average of four samples.
void tv_scale(const std::uint32_t* src, std::uint32_t t, std::uint32_t* out);
// Copies the panel rows into a w x h picture at (x, y), as many as reach its bottom.
void tv_compose(const std::uint32_t* panel, const MatchPanel& p, std::uint32_t* picture, std::uint32_t w,
                std::uint32_t h);

// ---- the labels ------------------------------------------------------------------------
// The module's name and score labels are redrawn glyph by glyph, larger by the scale
// percentage W: team labels (codes 4 and 5) keep the edge they stand at (4 its left, 5 its
// right), name labels (code 6) their horizontal centre; every label keeps its line's
// vertical centre. Name labels are then moved apart so that they do not overlap.

constexpr unsigned label_capacity = 22;  // placed name labels remembered per 3D scene
constexpr unsigned label_tries = 5;      // positions tried for a name label
constexpr std::int32_t label_line = 14;  // the module's native label line height
constexpr std::uint32_t label_shadow_rgb = 0x121A20u;

struct LabelRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LabelRect&) const = default;
};
bool label_intersects(const LabelRect& a, const LabelRect& b);

// n scaled by W percent, rounded to nearest (halves away from zero): floor((n W + 50) / 100)
// for n >= 0, its mirror for n < 0.
std::int32_t match_scaled(std::int32_t n, std::uint32_t w);
// The label line height for W: floor((14 W + 50) / 100).
std::int32_t match_label_height(std::uint32_t w);

// The re-laid-out rectangle of a label of `code` (4, 5, 6) drawn natively at (x, y), `width`
// pixels wide (sgl_StrLen), before any separation.
LabelRect match_label_rect(unsigned code, std::int32_t x, std::int32_t y, std::int32_t width, std::uint32_t w);

// The screen a name label must keep to: the native screen m x v, the ticker (the TV panel's
// rectangle, width 0 when none is placed) and the four corners, each an eighth of the
// screen's width by a twelfth of its height (the team labels and the clock stand there).
struct LabelScreen {
    std::int32_t m = 0, v = 0;
    LabelRect ticker;
};
bool label_in_corner(const LabelRect& r, const LabelScreen& s);

// Tries the wanted y of `want`, then alternately up and down by (height + 2): y - d, y + d,
// y - 2d, y + 2d, at most label_tries positions. A position is rejected when the rectangle
// leaves the screen, crosses the ticker or a corner, or intersects one of `placed`. True
// with the accepted y in *y.
bool hud_separate(const LabelRect& want, const LabelScreen& s, const LabelRect* placed, unsigned count,
                  std::int32_t* y);

// Label placement of the current 3D scene (match_names).
struct MatchNames {
    unsigned count = 0;
    LabelRect rect[label_capacity];
    bool placed = false;  // the current label's place is chosen
    LabelRect label;      // the current label's rectangle (its chosen y)
    bool separated = false;  // a name label that found a free place
};

// The label under way, as its sgl_DrawText call told it.
struct LabelCall {
    unsigned code = 0;  // 4, 5, 6
    std::int32_t x = 0, y = 0, width = 0;
};

// One glyph of the label redrawn: where and how large, the clip rectangle around the label,
// and whether a shadow goes first (name labels).
struct LabelGlyph {
    bool ok = false;  // false: the glyph is drawn as the game drew it
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    LabelRect clip;
    bool shadow = false;
};
// A glyph of `gw` x `gh` drawn natively at (gx, gy) for `call` on the screen `s`. The label's
// place is chosen at its first glyph (a name label separated from the labels placed before
// and recorded while there is room; one that fits nowhere stays at its wanted place,
// unrecorded); the glyph's edges, as offsets from the label's origin, are scaled by W.
LabelGlyph match_label_glyph(MatchNames& names, const LabelCall& call, const LabelScreen& s, std::int32_t gx,
                             std::int32_t gy, std::int32_t gw, std::int32_t gh);

// The constant colour of a name label's shadow: 0x121A20 with half the current alpha.
constexpr std::uint32_t match_shadow_color(std::uint32_t current) {
    return label_shadow_rgb | ((current >> 24) / 2) << 24;
}

// Nearest-neighbour scaling of 32-bit pixels: target (x, y) takes source
// (floor((2x + 1) sw / (2 dw)), floor((2y + 1) sh / (2 dh))).
void match_scale_glyph(const unsigned char* src, std::uint32_t sw, std::uint32_t sh, std::uint32_t spitch,
                       unsigned char* dst, std::uint32_t dw, std::uint32_t dh, std::uint32_t dpitch);
