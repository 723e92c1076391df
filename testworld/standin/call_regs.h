#pragma once
// Calls a renderer export with chosen register and flag values and stack arguments, and
// captures the registers and flags it returns with: how the stand-in game checks that
// calls pass the shim with their registers untouched.
#include <cstdint>

struct call_regs {
    std::uint32_t eax, ecx, edx, ebx, esi, edi, ebp, eflags;
};

extern "C" void call_with_regs(void* function, const call_regs* in, call_regs* out, const std::uint32_t* args,
                               unsigned arg_count);
