#pragma once
// Texts in a glyph font of the stand-in renderer: sgl_DrawText whose fourth argument names a
// font description draws every character as a glyph texture through the destination's
// bitmap routine, one cell after the other (the way the match library's labels reach the
// screen, where the shim sees each glyph). A description is 8 bytes: "GLYF", the cell's
// width and height, the ink's height, 0. A glyph is white ink in an alpha mask (flags
// standin_glyph_flags): the bitmap routine draws it in the constant colour, blended by the
// glyph's alpha times the constant colour's alpha. sgl_StrLen counts 8 pixels a character,
// so fonts are 8 wide.
#include <cstddef>
#include <cstdint>

constexpr std::uint32_t standin_glyph_flags = 0x22;  // bit 1: alpha matters, bit 5: tinted by the constant colour

// The font described at `address`, or false when there is none (not readable, another tag).
struct standin_glyph_font {
    unsigned width = 0, height = 0, ink = 0;
};
bool standin_glyph_font_at(std::uint32_t address, standin_glyph_font* out);

// Draws `n` characters at (x, y) onto `destination` through its bitmap routine; the blit
// source is the game's again afterwards. False when a glyph could not be made.
bool standin_glyph_text(std::uint32_t destination, std::int32_t x, std::int32_t y, const char* text, std::size_t n,
                        const standin_glyph_font& font);
