#pragma once
// `r3tool manifest TRACE_LOG HD_FOLDER OUT`: a sprites.tsv made from the shim's trace mode
// (R3HD_SPRITE_TRACE=1 writes one "sprite-candidate" line per small texture the game
// loads: name, native size, content hash) and a folder of HD images named after the traced
// textures. Each image is checked with the shim's own reader, so every line written is one
// the shim installs.
#include <string>
#include <vector>

namespace r3tool {

extern const char* const kManifestUsage;

struct TracedTexture {
    std::string name;  // normalised
    unsigned width = 0, height = 0;
    unsigned long long hash = 0;
};

// The traced textures of a detail log, first occurrence order; a name traced with two
// sizes or hashes is left out and named in `conflicts`.
std::vector<TracedTexture> tracedTextures(const std::string& log, std::vector<std::string>& conflicts);
// The file name (without extension) an HD image of `name` has: the name without its
// extension, "/" as "-", any byte other than a-z, 0-9, "_" and "-" as "_".
std::string imageStem(const std::string& name);

struct ManifestResult {
    std::string text;                        // sprites.tsv
    unsigned entries = 0;
    std::vector<std::string> report;         // one line each: what was left out and why
};
// `images`: file name -> bytes of the HD folder's files.
ManifestResult buildSpriteManifest(const std::string& log,
                                   const std::vector<std::pair<std::string, std::vector<unsigned char>>>& images);

int runManifestCommand(const std::vector<std::string>& args);

}  // namespace r3tool
