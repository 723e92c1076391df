#pragma once
// The files of the stand-in game's sprite scene (testworld/standin/sprite_scene.h): the
// native textures it loads ("scene/...") and the HD assets beside the game
// ("hdassets/HDAssets/...": sprites.tsv, fonts.tsv, portraits.tsv, their images and the
// broken twins). Deterministic; the end-to-end test derives what it expects from the same
// functions.
#include "testworld/standin/sprite_scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testworld {

struct WorldFile {
    std::string path;  // below the world's folder
    std::vector<std::uint8_t> bytes;
    std::string standsFor;
};

// The native pixels of a scene texture (opaque), rows top to bottom.
std::vector<std::uint32_t> nativeSpritePixels(const standin_sprites::scene_sprite& s);
// Their native RGBA hash, as the shim computes it.
std::uint64_t nativeSpriteHash(const standin_sprites::scene_sprite& s);

std::vector<WorldFile> spriteSceneFiles();

}  // namespace testworld
