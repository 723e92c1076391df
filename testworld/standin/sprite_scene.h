#pragma once
// The small textures the stand-in game loads by name and draws every frame of its
// "sprites" plan step: buttons, icons of the game's known list, portraits of the four
// groups and the five font strips. The world writes their native files ("scene/") and the
// HD assets some of them get (HDAssets: sprites.tsv, fonts.tsv, portraits.tsv), with broken
// twins that must keep the game's own look; the end-to-end test looks for both at sample
// points. One table for all three.
#include <cstdint>

namespace standin_scene {
struct renderer_calls;
}

namespace standin_sprites {

enum class kind : std::uint8_t { sprite, icon, portrait, font };
// What the HD assets do with a texture: an HD image replaces it, or the game's own look
// stays (upscaled), for the reason the shim logs.
enum class fate : std::uint8_t { hd, filtered, wrong_hash, wrong_size, damaged, other_case, not_opaque };

struct scene_sprite {
    const char* name;   // as the game loads it
    const char* image;  // the HD image's path below HDAssets (empty: none)
    kind what;
    fate outcome;
    int width, height;  // native
    int x, y;           // where it is drawn in the 640 x 480 picture
    std::uint32_t native_color, hd_color;
    int portrait_slot;  // portraits: slot 0..99
};

// Font strips are 3136 pixels wide; the frame shows this much of each, from its left end.
constexpr int font_shown_width = 280;

inline constexpr scene_sprite scene[] = {
    {"Knopf\\Weiter.bmp", "sprites/knopf-weiter.tga", kind::sprite, fate::hd, 40, 20, 10, 10, 0xFF2050A0, 0xFFE04020, -1},
    {"hilfe/grafik/m01.bmp", "sprites/hilfe-m01.png", kind::icon, fate::hd, 31, 31, 60, 10, 0xFF30A030, 0xFFA020C0, -1},
    {"Buero\\Bilanz_Gross.BMP", "", kind::icon, fate::filtered, 32, 28, 100, 10, 0xFFC0A040, 0, -1},
    {"knopf/zurueck.bmp", "sprites/knopf-zurueck.tga", kind::sprite, fate::wrong_hash, 40, 20, 140, 10, 0xFF406080, 0xFFF0F000, -1},
    {"knopf/abbruch.bmp", "sprites/knopf-abbruch.tga", kind::sprite, fate::wrong_size, 40, 20, 190, 10, 0xFF804060, 0xFF00F0F0, -1},
    {"knopf/hilfe.bmp", "sprites/knopf-hilfe.tga", kind::sprite, fate::damaged, 40, 20, 240, 10, 0xFF608040, 0xFFF000F0, -1},
    {"knopf/menue.bmp", "sprites/Knopf-Menue.tga", kind::sprite, fate::other_case, 40, 20, 290, 10, 0xFF305070, 0xFF10F010, -1},
    {"portraits/0101a.jpg", "sprites/r3portrait-0101a-v1.tga", kind::portrait, fate::hd, 42, 58, 10, 50, 0, 0xFF3060F0, 0},
    {"Portraits\\0202A.jpg", "sprites/r3portrait-0202a-v1.tga", kind::portrait, fate::hd, 42, 58, 60, 50, 0, 0xFFF06030, 26},
    {"portraits/0303b.jpg", "sprites/r3portrait-0303b-v1.png", kind::portrait, fate::hd, 42, 58, 110, 50, 0, 0xFF60F030, 58},
    {"portraits/0405f.jpg", "sprites/r3portrait-0405f-v1.tga", kind::portrait, fate::not_opaque, 42, 58, 160, 50, 0, 0xFFF0F0F0, 99},
    {"mssans8_neu.bmp", "fonts/mssans8_neu.tga", kind::font, fate::hd, 3136, 13, 330, 50, 0xFF202020, 0xFFFFE080, -1},
    {"MSSANS10_NEU.BMP", "fonts/mssans10_neu.png", kind::font, fate::hd, 3136, 16, 330, 70, 0xFF282828, 0xFF80FFE0, -1},
    {"font15_18px.tga", "fonts/font15_18px.tga", kind::font, fate::wrong_hash, 3136, 18, 330, 95, 0xFF303030, 0xFFE080FF, -1},
    {"mssans8kursiv.bmp", "fonts/MSSans8Kursiv.tga", kind::font, fate::other_case, 3136, 13, 330, 125, 0xFF383838, 0xFF80E0FF, -1},
    {"mssansbold8.bmp", "fonts/mssansbold8.tga", kind::font, fate::damaged, 3136, 13, 330, 150, 0xFF404040, 0xFFFF80E0, -1},
};

// The stand-in game's step (sprite_scene.cpp, in R3Game.dll): the exports it calls
// (null-terminated), and the drawing, which returns how many textures were drawn.
extern const char* const sprite_exports[];
unsigned draw_sprite_scene(const standin_scene::renderer_calls& r);

}  // namespace standin_sprites
