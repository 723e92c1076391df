#pragma once
// A match as the game plays one, for the game logic's plan word "match KIND FRAMES": the match
// library "activesim.dll" of the game folder draws its 512 x 128 ticker over a 3D scene through
// the renderer, from its own call sites (testworld/gen/activesim_image.h). The ticker's texts
// are drawn once when it changes; every frame draws the scene, the ticker bitmap and the
// labels, and presents.
//
// Kinds (line 0 first):
//   goal    "Tor für Bayern München", "Elber (23.)", "1:0"
//   yellow  "Gelbe Karte für Effenberg", "Foulspiel im Mittelfeld"
//   red     "Gelb-rote Karte für Kohler"
//   event   "Ecke für Dortmund"
//   score   "Bundesliga, 12. Spieltag" with the score layout: "Bayern", "2:1", "Dortmund"
//   long    "Freistoß für Schalke" and a second line of 192 characters without terminator
//           (followed by more text, so only a bounded read stops there)
#include "testworld/standin/scene.h"

#include <string>

namespace standin_match {

// The texts of a kind as the module draws them (code page 1252), line 0 first.
struct Ticker {
    std::string line[4];
    bool score = false;
};
bool ticker_of(const std::string& kind, Ticker& out);

// The colour of the game's own ticker bitmap (0xAARRGGBB) and where the module draws it on the
// 640 x 480 screen.
constexpr std::uint32_t ticker_color = 0xFF5A4632u;
constexpr int ticker_x = 64, ticker_y = 352;
// The 3D scene's pitch colour.
constexpr std::uint32_t pitch_color = 0xFF1E6E2Du;

// The labels the module draws over the scene every frame after the ticker, in its glyph fonts
// (sgl_DrawText from its text call site; widths by sgl_StrLen, 8 pixels a character): the
// teams at the top corners (x from the left, or from the right edge for the away team), in
// white; the players' names centred on x, in yellow. "Elber" and "Scholl" overlap; "Jancker"
// reaches into the band of the TV panel.
struct Label {
    const char* text;
    int x, y;
    bool right = false;
};
constexpr std::uint32_t team_color = 0xFFFFFFFFu, name_color = 0xFFFFE040u;
constexpr Label team_labels[] = {{"Bayern", 8, 8, false}, {"Dortmund", 8, 8, true}};
constexpr Label name_labels[] = {{"Elber", 220, 150}, {"Scholl", 224, 154}, {"Jancker", 480, 318}, {"Kahn", 440, 240}};

// Plays the match; "" on success, else what failed. `module_path` is the library's path;
// `note` writes a report line.
std::string play(const standin_scene::renderer_calls& r, const std::string& module_path, const std::string& kind,
                 unsigned frames, void (*note)(const std::string& key, const std::string& value));

}  // namespace standin_match
