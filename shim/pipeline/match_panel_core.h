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
