#pragma once
// What the stand-in game and the stand-in renderer R3REAL.dll agree on: the renderer's
// calling conventions as the stand-in implements them, and the record of a call that the
// renderer keeps so that a test can see what reached it.
//
// Conventions of the stand-in renderer (the real one is not available to us): every export
// is cdecl and returns in eax (and edx); two exports use registers as the real renderer's
// conventions allow:
//   sgl_RotatePointBuffer  count in ecx, int32 buffer in esi; returns the sum in eax
//   sgl_SetYAxis           input in the carry flag; returns eax = CF and leaves CF inverted
// Exports without a stand-in meaning return standin_generic_result(index, first argument)
// in eax and the second argument xor 0xA5A5A5A5 in edx.
#include <cstdint>

// Register image as pushal leaves it, followed by the flags and the caller's stack.
struct standin_regs {
    std::uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
    std::uint32_t eflags;
    std::uint32_t return_address;
    std::uint32_t args[1];  // the caller's arguments follow
};

constexpr unsigned standin_recorded_args = 6;

struct standin_record {
    std::uint32_t sequence;
    std::uint32_t thread;
    std::uint32_t index;
    std::uint32_t eax, ecx, edx, ebx, esi, edi, ebp;
    std::uint32_t eflags;
    std::uint32_t error;  // the thread's last error when the call arrived
    std::uint32_t args[standin_recorded_args];
};

// Flags a test can set and expect to arrive unchanged: CF PF AF ZF SF DF OF.
constexpr std::uint32_t standin_flag_mask = 0x0CD5;

inline std::uint32_t standin_generic_result(unsigned index, std::uint32_t first_arg) {
    return 0x5A000000u | (index << 12) | (first_arg & 0xFFFu);
}

// Further exports of R3REAL.dll (not part of the renderer interface):
//   int  standin_last_call(standin_record* out)  last call recorded on this thread; 1 if any
//   int  standin_last_call_of(unsigned index, standin_record* out)
//                                                last call of one export on this thread; 1 if any
//   unsigned standin_call_count(unsigned index)  calls of an export so far
//   unsigned standin_loaded_sequence()           sequence number when DllMain finished
using standin_last_call_fn = int(__cdecl*)(standin_record*);
using standin_last_call_of_fn = int(__cdecl*)(unsigned, standin_record*);
using standin_call_count_fn = unsigned(__cdecl*)(unsigned);
