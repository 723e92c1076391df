#include "testworld/standin/internal_routines.h"

#include "builddata/build_data.h"
#include "testworld/standin/surfaces.h"

#include <windows.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr unsigned rows = 15;
// Where the variant's second entries of a routine go: free space of the image section.
constexpr std::uint32_t spare_entries = 0x98000;

standin_routine_call seen[rows];

std::uint32_t hex(std::string_view t) {
    std::uint32_t n = 0;
    std::from_chars(t.data(), t.data() + t.size(), n, 16);
    return n;
}

}  // namespace

// The implementation every routine's entry jumps to; the entry left ecx and the stack as
// the caller set them, and pushed the row.
extern "C" std::uint32_t __cdecl standin_routine(unsigned row, std::uint32_t ecx, const std::uint32_t* args) {
    if (row >= rows) return 0;
    standin_routine_call& s = seen[row];
    ++s.calls;
    s.ecx = ecx;
    for (unsigned i = 0; i < 3; ++i) s.args[i] = args[i];
    std::uint32_t result = 0;
    if (standin_draw(row, ecx, args, &result)) return result;
    return standin_routine_result(row, ecx, args[0]);
}

// Entered by jump from a routine's entry with the row in eax and the caller's return address
// on top of the stack; returns straight to the caller.
__asm__(
    ".text\n"
    ".globl _standin_routine_entry\n"
    "_standin_routine_entry:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ecx\n"
    "    pushl %edx\n"
    "    andl $-16, %esp\n"
    "    leal 8(%ebp), %edx\n"  // the caller's stack arguments
    "    subl $4, %esp\n"
    "    pushl %edx\n"
    "    pushl %ecx\n"
    "    pushl %eax\n"
    "    call _standin_routine\n"
    "    movl -8(%ebp), %edx\n"
    "    movl -4(%ebp), %ecx\n"
    "    movl %ebp, %esp\n"
    "    popl %ebp\n"
    "    ret\n");
extern "C" void standin_routine_entry();

extern "C" int __cdecl standin_routine_calls(unsigned row, standin_routine_call* out) {
    if (row >= rows || !out) return 0;
    *out = seen[row];
    return 1;
}

namespace {

// The entry of row `row` at `at`: the 8 first bytes, what completes their last instruction,
// the undoing of the prologue, the row into eax and a jump to the implementation. eax is
// the one register the entry may change (the routines return in it).
void write_entry(unsigned char* at, unsigned row, const std::uint32_t code[2]) {
    unsigned char* p = at;
    std::memcpy(p, code, 8);
    p += 8;
    if (at[3] == 0x81) *p++ = 0x00;                 // sub esp, imm32: the immediate's high byte
    else if (at[6] == 0x8B) *p++ = 0x08;            // mov eax, [ebp + disp8]: the displacement
    *p++ = 0x8B; *p++ = 0xE5;                       // mov esp, ebp
    *p++ = 0x5D;                                    // pop ebp
    *p++ = 0xB8;                                    // mov eax, row
    std::memcpy(p, &row, 4);
    p += 4;
    *p++ = 0xE9;                                    // jmp standin_routine_entry
    const auto target = reinterpret_cast<std::uintptr_t>(&standin_routine_entry);
    const auto rel = static_cast<std::int32_t>(target - (reinterpret_cast<std::uintptr_t>(p) + 4));
    std::memcpy(p, &rel, 4);
}

}  // namespace

void standin_internal_routines_init(unsigned char* base) {
    standin_surfaces_init(base, true);
    const build_data::Table* table = build_data::table("sgl_patch");
    if (!table) return;
    char v[32] = {};
    DWORD n = GetEnvironmentVariableA("R3STANDIN_LAYOUT", v, sizeof v);
    if (n >= sizeof v) v[0] = 0;
    const std::string_view variant(v);
    int code_row = -1, slot_row = -1;
    if (variant.rfind("code:", 0) == 0) code_row = std::atoi(v + 5);
    if (variant.rfind("slot:", 0) == 0) slot_row = std::atoi(v + 5);
    const auto address = [&](std::uint32_t offset) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base)) + offset;
    };
    for (const build_data::Row& r : table->rows) {
        const unsigned row = static_cast<unsigned>(std::atoi(std::string(r.field(0)).c_str()));
        if (row >= rows) continue;
        const std::uint32_t routine = hex(r.field(1));
        std::uint32_t code[2] = {hex(r.field(2)), hex(r.field(3))};
        // Another build: the same prologue with the second register pushed being another one.
        std::uint32_t written[2] = {code[0], code[1]};
        if (static_cast<int>(row) == code_row) written[1] ^= 0x01000000u;
        write_entry(base + routine, row, written);
        write_entry(base + spare_entries + row * 32, row, code);
        std::string_view slots = r.field(4);
        std::uint32_t last = 0;
        while (!slots.empty()) {
            const auto comma = slots.find(',');
            last = hex(slots.substr(0, comma));
            const std::uint32_t value = address(routine);
            std::memcpy(base + last, &value, 4);
            if (comma == std::string_view::npos) break;
            slots.remove_prefix(comma + 1);
        }
        if (static_cast<int>(row) == slot_row) {
            const std::uint32_t other = address(spare_entries + row * 32);
            std::memcpy(base + last, &other, 4);
        }
    }
    // The screen's back buffer is of the second hardware class; its lock and unlock sit
    // in that class's table too (outside the patch table: the shim counts only the
    // texture classes' locks).
    for (const build_data::Row& r : table->rows) {
        const unsigned row = static_cast<unsigned>(std::atoi(std::string(r.field(0)).c_str()));
        const std::uint32_t value = address(hex(r.field(1)));
        if (row == 11) std::memcpy(base + standin_screen_back_class + slot_lock, &value, 4);
        if (row == 6) std::memcpy(base + standin_screen_back_class + slot_unlock, &value, 4);
    }
    FlushInstructionCache(GetCurrentProcess(), base, 0xA1000);
}
