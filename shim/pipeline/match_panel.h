#pragma once
// The match module's ticker replaced by the TV panel in the native picture: the module's
// build check at each 3D scene, the per-call classification of its drawing calls, the panel's
// placement in the bitmap hook and its composition in the present step.
#include "shim/pipeline/match_panel_core.h"
#include "shim/pipeline/present_core.h"

#include <windows.h>

#include <cstdint>

// The classification of the renderer call under way (0 none, 1 the ticker bitmap, 2 and 3
// the stretched bitmaps, 4 to 6 label glyphs).
std::uint32_t match_draw_code();
// The bitmap hook, after the native draw of `source` onto `object` at (args[0], args[1]) under
// `clip_mode`; `hardware` when the destination is a hardware surface.
void match_bitmap_drawn(std::uint32_t object, std::uint32_t source, std::uint32_t clip_mode, const std::uint32_t* args,
                        bool hardware);
// The bitmap hook, in place of the native draw of a glyph of a module label (codes 4 to 6)
// onto the hardware surface `object` of a native screen: the glyph redrawn larger at its
// label's new place under a clip rectangle around the label, name labels first as a shadow.
// True with the routine's result in *result when it drew; false leaves the draw to the
// caller as the game made it. `known_*`: the record is in the registry (proved readable).
bool match_label_draw(unsigned row, std::uint32_t object, std::uint32_t source, const std::uint32_t* args, bool hardware,
                      bool known_object, bool known_source, std::uint32_t* result);
// The scaled glyphs made from `texture`, or all of them, released: the game frees the
// texture (or all textures), and the renderer frees every texture at sgl_FreeAllTextures.
void match_glyphs_forget(std::uint32_t texture);
void match_glyphs_forget_all();
unsigned match_glyphs_kept();  // scaled glyphs held (tests)
// The present step: the TV panel composed into a native full picture when one is placed.
void match_compose(NativePicture& picture);

// Test and benchmark access: the captured ticker and the placed panel.
const TickerText& match_ticker();
const MatchNames& match_label_places();
MatchPanel match_current_panel();
// Builds the panel picture for width t now (true when made); what the present step does
// when the ticker changed.
bool match_prepare_panel(std::uint32_t t);
const std::uint32_t* match_panel_pixels();
// Puts a ticker and a panel in place as the module's calls would (tests and benchmark).
void match_set_for_test(const TickerText& tv, const MatchPanel& panel);

// Draws a label of the panel: Arial of `size` (2 points smaller each time it does not fit,
// down to the first size not above 20), single-line, vertically centred, `format` DT_LEFT or
// DT_CENTER. An empty text succeeds at once; false when no size fits or drawing fails.
bool tv_label(const char16_t* text, HDC dc, int x, int y, int width, int height, int size, COLORREF colour, bool bold,
              UINT format);
