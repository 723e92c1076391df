#pragma once
// The world's stand-in of the game's match library "activesim.dll": a PE32 DLL of the
// supported build's size (802,816 bytes, one section whose raw offset equals its RVA) whose
// code has the recognised call sites at their offsets. Each call site is the call of a small
// thunk that R3Game.dll calls with the renderer call's arguments: the thunk pushes them
// again and calls the renderer export through a slot of the module, so the renderer sees
// the module's return address. The slots are filled by the game logic at run time.
//
// The label texts' selectors (module + 0x406AC, 0x40783: team labels; 0x4AC5A: name labels)
// hold the descriptions of the glyph fonts the stand-in renderer draws them in
// (testworld/standin/glyph_text.h).
//
// Exports (cdecl):
//   sim_ticker_bitmap(8 arguments)  calls slot 0, returning to module + 0x93BC8
//   sim_text(4 arguments)           calls slot 1, returning to module + 0x93C3F
//   sim_stretch(10 arguments)       calls slot 2, returning to module + 0x94114
//   sim_slots                       the three slots (data): sgl_DrawBitmapRect, sgl_DrawText,
//                                   sgl_StretchBitmapRect
#include "testworld/gen/pe_image.h"

#include <cstdint>
#include <string>

namespace testworld {

inline constexpr std::size_t kActivesimSize = 802816;
inline constexpr std::uint32_t kActivesimBase = 0x10000000;

Bytes activesimImage(std::uint64_t seed);
// The same module with one byte of its filler changed (still loads and works).
Bytes activesimOneByteTwin(const Bytes& module);
// The same module one byte longer.
Bytes activesimLongTwin(const Bytes& module);

// The build-data table "match_module" for `module` (its size and CRC-32, the code sequences,
// the call sites and the ticker's selectors), headed by `header`.
std::string matchModuleTable(const Bytes& module, const std::string& header);

}  // namespace testworld
