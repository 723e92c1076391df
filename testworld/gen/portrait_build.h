#pragma once
// What the supported game build carries for the HD portraits: the 42 x 58 faces of its 100
// portrait resources, its face selection table at 0x888870 (112 resource ids, entries 47-55
// as the game ships them) and the code regions the face fix proves, among them the jump to
// the game's string assignment at 0x7E0A8E. The same bytes in every edition of 1.40.
#include <cstdint>
#include <string>
#include <vector>

namespace testworld {

// The native pixels of portrait slot 0..99 (canonical, opaque), rows top to bottom.
std::vector<std::uint32_t> portraitPixels(unsigned slot);
// Their native RGBA hash (FNV-1a over the canonical pixels).
std::uint64_t portraitHash(unsigned slot);
// The face map of the supported build, before the fix.
std::vector<std::uint16_t> faceMap();
// The game's string assignment is reached through this pointer, which the stand-in game
// fills at its start (the bytes at 0x7E0A8E are "jmp [pointer]").
inline constexpr std::uint32_t kStringAssignSlot = 0x8EAA90;
// Writes the code regions and the face map into a game image mapped at 0x400000.
void writePortraitBuild(std::vector<std::uint8_t>& image);
// The build-data table "portrait_build".
std::string portraitBuildTable(const std::string& header);

}  // namespace testworld
