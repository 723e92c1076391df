#pragma once
// The stand-in renderer's internal 2D routines at the supported build's offsets: each begins
// with its recorded first code bytes (a real prologue, completed and undone right after)
// and jumps to its implementation; every reference slot of the patch table (build data)
// holds its address.
//
// Convention of the stand-in's internal routines: the surface object in ecx, further
// arguments on the stack (cdecl), result in eax.
//
// Variants (environment R3STANDIN_LAYOUT, read when the library is loaded):
//   code:N   row N's routine begins with other bytes (it still works)
//   slot:N   the last reference slot of row N holds another entry of the same routine
#include <cstdint>

void standin_internal_routines_init(unsigned char* base);

// Further export: calls of row N's routine so far, and the arguments of its last call
// (ecx, then the first three stack words).
struct standin_routine_call {
    std::uint32_t calls;
    std::uint32_t ecx;
    std::uint32_t args[3];
};
using standin_routine_calls_fn = int(__cdecl*)(unsigned row, standin_routine_call* out);

// What a routine returns in this stand-in: row, object and first argument, recognisably.
inline std::uint32_t standin_routine_result(unsigned row, std::uint32_t ecx, std::uint32_t first) {
    return 0x7E000000u | (row << 16) | ((ecx & 0xFFu) << 8) | (first & 0xFFu);
}
