#pragma once
// Stand-ins for the game's own files, besides the program (pe_image.h). Their bytes are
// deterministic filler with a recognisable head; only their digests and a few layouts
// (event texts, pictures) matter to the launcher.
#include "testworld/gen/pe_image.h"

#include <string>
#include <string_view>
#include <vector>

namespace testworld {

// A file of `size` bytes that starts with `head` and continues with filler.
Bytes standInFile(std::uint64_t seed, std::string_view label, std::string_view head, std::size_t size);

// "texte/ereignis.saq": 8-byte header (payload length P, little-endian, then 4 bytes the
// game keeps unchanged) and P payload bytes stored chain-encoded.
Bytes eventTextFile(const std::vector<std::string>& texts);
std::vector<std::string> eventTexts(bool fxp);
// Inverse of the storage, for tests: the decoded payload.
Bytes decodeEventPayload(const Bytes& file);

// "deb/MeineDialoge.rch" in its three states: without FXP, with FXP, with FXP and
// option S. The FXP states differ from the plain file in world-chosen byte runs.
enum class DialogState { Plain, Fxp, FxpWithS };
Bytes dialogFile(std::uint64_t seed, DialogState state);

// A small 24-bit Windows bitmap (coat of arms).
Bytes bitmap(std::uint64_t seed, std::string_view label, int width, int height);

}  // namespace testworld
