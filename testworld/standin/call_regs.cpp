/*
 * Loads seven general registers and the flags from one image, calls a function with copied stack
 * arguments, and stores the resulting state in another image.
 */
#include "testworld/standin/call_regs.h"

// Not re-entrant: the pointers live in globals because nothing may sit on the stack
// between the arguments and the return address.
extern "C" {
// Called through memory because every general register except esp already holds a value from the
// input image.
void* call_regs_function;
call_regs* call_regs_out;
// Keeps the frame while ebp carries a test value; esp is rebuilt as this minus 12, the three saved
// registers, which also drops the arguments.
std::uint32_t call_regs_frame;
}

// Arguments go last first: a count of 3 pushes indexes 2, 1, 0. Flags are loaded before the
// registers because mov leaves them unchanged, and eax comes last because it holds the image
// address.
__asm__(
    ".text\n"
    ".globl _call_with_regs\n"
    ".def _call_with_regs; .scl 2; .type 32; .endef\n"
    "_call_with_regs:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 8(%ebp), %eax\n"
    "    movl %eax, _call_regs_function\n"
    "    movl 16(%ebp), %eax\n"
    "    movl %eax, _call_regs_out\n"
    "    movl %ebp, _call_regs_frame\n"
    "    movl 24(%ebp), %ecx\n"        // argument count
    "    movl 20(%ebp), %edx\n"        // arguments
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    decl %ecx\n"
    "    pushl (%edx,%ecx,4)\n"
    "    jmp 1b\n"
    "2:  movl 12(%ebp), %eax\n"        // register image
    "    pushl 28(%eax)\n"
    "    popfl\n"
    "    movl 4(%eax), %ecx\n"
    "    movl 8(%eax), %edx\n"
    "    movl 12(%eax), %ebx\n"
    "    movl 16(%eax), %esi\n"
    "    movl 20(%eax), %edi\n"
    "    movl 24(%eax), %ebp\n"
    "    movl 0(%eax), %eax\n"
    "    call *_call_regs_function\n"
    "    pushfl\n"
    "    pushl %eax\n"
    "    movl _call_regs_out, %eax\n"
    "    movl %ecx, 4(%eax)\n"
    "    movl %edx, 8(%eax)\n"
    "    movl %ebx, 12(%eax)\n"
    "    movl %esi, 16(%eax)\n"
    "    movl %edi, 20(%eax)\n"
    "    movl %ebp, 24(%eax)\n"
    "    popl %ecx\n"
    "    movl %ecx, 0(%eax)\n"
    "    popl %ecx\n"
    "    movl %ecx, 28(%eax)\n"
    "    cld\n"
    "    movl _call_regs_frame, %ebp\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");
