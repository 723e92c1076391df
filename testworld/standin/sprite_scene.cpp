// The "sprites" plan step of the stand-in game logic: every texture of the sprite scene
// (sprite_scene.h) loaded by its name, as the game loads its buttons, icons, portraits and
// fonts, and drawn into the back buffer at its place: bitmaps whole, font strips as the
// game draws text, a piece of the strip blitted from its left end.
#include "testworld/standin/sprite_scene.h"

#include "testworld/standin/scene.h"

#include <cstdio>
#include <string>

namespace standin_sprites {

namespace {

using fn1 = std::uint32_t(__cdecl*)(std::uintptr_t);
using fn3 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn4 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn6 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                    std::uintptr_t);

}  // namespace

const char* const sprite_exports[] = {"sgl_LoadTexture", "sgl_SetRenderDest", "sgl_DrawBitmapRect",
                                      "sgl_SetRenderSource", "sgl_Blt", nullptr};

// Loads and draws the scene; the number of textures drawn (all of them when it went well).
unsigned draw_sprite_scene(const standin_scene::renderer_calls& r) {
    auto fn = [&](const char* name) { return r.find(name); };
    unsigned drawn = 0;
    reinterpret_cast<fn1>(fn("sgl_SetRenderDest"))(0);
    for (const scene_sprite& s : scene) {
        const std::uint32_t texture =
            reinterpret_cast<fn4>(fn("sgl_LoadTexture"))(reinterpret_cast<std::uintptr_t>(s.name), 0, 0, 0);
        r.expect(texture != 0, s.name, texture, 1);
        if (!texture) continue;
        std::uint32_t ok;
        if (s.what == kind::font) {
            ok = reinterpret_cast<fn1>(fn("sgl_SetRenderSource"))(texture) == 1 &&
                 reinterpret_cast<fn6>(fn("sgl_Blt"))(s.x, s.y, 0, 0, font_shown_width, s.height) == 1;
        } else {
            ok = reinterpret_cast<fn3>(fn("sgl_DrawBitmapRect"))(texture, s.x, s.y) == 1;
        }
        r.expect(ok != 0, s.name, ok, 1);
        drawn += ok ? 1 : 0;
    }
    return drawn;
}

}  // namespace standin_sprites
