#pragma once
// Drawing the HD line-up: the procedurally drawn half pitch, the starters' figures in their
// shirts with the HD portraits, the cards and the bench, into a 1024 x 768 top-down picture
// of 0x00RRGGBB pixels. Texts are handed to the caller's sink (they need GDI fonts); the
// rest is plain pixel work over buffers the caller owns.
#include "shim/assets/texture_pixels.h"
#include "shim/lineup/lineup_core.h"

#include <cstddef>
#include <cstdint>

// The pitch picture: rows i = 37..424, columns j = -407..406.
inline constexpr int lu_pitch_rows = 388, lu_pitch_columns = 814;
inline constexpr int lu_pitch_left = 11, lu_pitch_top = 37;  // HD place of its top-left

std::uint32_t lu_pitch_grass(int i);
// Fills lu_pitch_rows x lu_pitch_columns pixels.
void lu_pitch(std::uint32_t* pitch);
// Puts the pitch into the picture, each row on two HD rows from lu_pitch_top. The doubled
// rows run 45 rows past the picture's bottom; they are cut at its last row.
void lu_draw_pitch(std::uint32_t* picture, const std::uint32_t* pitch);

// The resampling taps for the destination pixel whose centre maps to `center` in a source of
// `size` pixels, at `scale` source pixels per destination pixel: `first` source index and up
// to 18 normalised weights. Returns the count (0 when no tap lies inside the source).
unsigned lu_weights(double center, double scale, int size, int& first, double* weights);

// True where the second colour of `pattern` shows at (x, y), in 1/31 of the figure's radius
// from its centre (y down); `limit` is the shoulders' top line at x.
bool lu_trim(unsigned pattern, double x, double y, double limit);

// The figure radius for the line-up: the largest of 31..12 at which no starter's figure
// overlaps a card or figure above it.
int lu_layout_radius(const LuSlot* slots);

// A disc-shaped bust of radius r into `out` (2r x 2r pixels, 0 outside the disc, otherwise
// 0xFF000000 | colour): the portrait (67 x 93, or none) in the head area, the shoulders in
// the shirt with the pattern's second colour.
void lu_bust(std::uint32_t* out, int r, const std::uint32_t* portrait, std::uint32_t shirt, std::uint32_t second,
             unsigned pattern);

// A text to draw: centred in its rectangle, single line, transparent, with an ellipsis when
// too wide. font 0..3 are bold Arial of 17, 15, 13 and 11 pixels, 4 and 5 the narrow 13 and
// 11; a name that does not fit is retried with the next smaller font.
struct LuText {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    const char16_t* text = nullptr;
    std::size_t length = 0;
    std::uint32_t colour = 0xFFFFFF;
    int font = 0;
    bool shrink = false;
};
using lu_text_sink = void (*)(void* context, const LuText& text);

// Figures cached per slot by what they show.
struct LuFigureCache {
    struct Entry {
        const std::uint32_t* portrait = nullptr;
        int radius = 0;
        std::uint32_t shirt = 0, second = 0;
        unsigned pattern = 0;
        bool valid = false;
        std::uint32_t pixels[62 * 62];
    } slot[11];
};

// Composes the line-up over `frame` into `picture` (both 1024 x 768); texts go to `texts`
// after the pixels are in place. `flags` (17 x 13 pixels per nation, 0 where a nation has
// none; or null) puts each player's flag at the left of his card's name.
void lu_compose(const std::uint32_t* frame, std::uint32_t* picture, const LuSlot* slots, const std::uint32_t* pitch,
                LuFigureCache& figures, lu_text_sink texts, void* context, const std::uint32_t* flags = nullptr);
