// The 171 exported entry points. Each is transparent to the game: all general registers,
// the flags and the stack are exactly as the game left them when the real function (or
// its intercepting function) begins, because some renderer functions take arguments in
// registers or flags. The entry saves everything, calls `observe` with its index and the
// caller's stack, restores everything and jumps (not calls) through `targets`, so the
// real function returns straight to the game. Generated from sgl_exports.txt.
#include "shim/core/startup.h"

// Stack at the call to observe: [esp] index, [esp+4] frame; above them the 32 bytes of
// pushal and the 4 bytes of pushfl, so the caller's return address is at esp+36 before
// the two arguments are pushed.
__asm__(
    ".macro R3_ENTRY i\n"
    "    .globl _stub_\\i\n"
    "    .def _stub_\\i; .scl 2; .type 32; .endef\n"
    "    .p2align 4\n"
    "_stub_\\i:\n"
    "    pushfl\n"
    "    pushal\n"
    "    cld\n"
    "    leal 36(%esp), %eax\n"
    "    pushl %eax\n"
    "    pushl $\\i\n"
    "    call _observe\n"
    "    addl $8, %esp\n"
    "    popal\n"
    "    popfl\n"
    "    jmp *_targets+4*\\i\n"
    ".endm\n"
    ".text\n"
#define R3_SGL(index, name) "R3_ENTRY " #index "\n"
#include "sgl_exports.inc"
#undef R3_SGL
    ".purgem R3_ENTRY\n");
