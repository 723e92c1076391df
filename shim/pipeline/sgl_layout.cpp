/*
 * Turns the build data's text tables into an SglLayout and compares a loaded renderer image with
 * it. sgl_layout_load must succeed first, since its result supplies the minimum size for
 * sgl_check_image and the routines and slots for sgl_check_routines. Addresses in the layout are
 * offsets from the image base, which the checks add themselves. The image is only read here, never
 * written.
 */
#include "shim/pipeline/sgl_layout.h"

#include "builddata/build_data.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Takes one to eight digits, so the value fits 32 bits, and the whole text must be used up: 1F4
// gives 500, while 0x1F4 fails because parsing stops at the x. *out may have been written even
// when the answer is false.
bool hex(std::string_view text, std::uint32_t* out) {
    if (text.empty() || text.size() > 8) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

bool layoutValue(std::string_view key, std::uint32_t* out) {
    auto v = build_data::value("renderer_layout", key);
    return v && hex(*v, out);
}

// The index is the row number and also becomes the SglHook value, so this list, the table's rows
// and the enum must keep one order.
constexpr const char* hook_names[sgl_patch_rows] = {
    "primary_blt", "primary_blt_rc", "bitmap", "fill", "line", "blt", "unlock", "blt_rc",
    "hardware_bitmap", "hardware_fill", "hardware_line", "lock", "hardware_blt", "hardware_blt_rc", "hardware_clear",
};

// Splits at commas: 1A0,1B4 fills two slots. Empty text, an empty item, a trailing comma and more
// than sgl_patch_max_slots items all fail. The full-array test stands before the write, which
// would otherwise go past the end.
bool parseSlots(std::string_view text, SglPatchRow* row) {
    row->slot_count = 0;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view one = text.substr(0, comma);
        if (row->slot_count == sgl_patch_max_slots || !hex(one, &row->slots[row->slot_count])) return false;
        ++row->slot_count;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (text.empty()) return false;
    }
    return row->slot_count > 0;
}

}  // namespace

// Everything is gathered in a local copy, so *out changes only when all of the data has passed.
bool sgl_layout_load(SglLayout* out) {
    if (!out) return false;
    const build_data::Table* table = build_data::table("sgl_patch");
    if (!table || table->rows.size() != sgl_patch_rows) return false;
    SglLayout l;
    for (unsigned i = 0; i < sgl_patch_rows; ++i) {
        const build_data::Row& r = table->rows[i];
        SglPatchRow& row = l.rows[i];
        // Field 0 repeats the row's number in decimal, so a moved or missing row is noticed before
        // its offsets are used.
        if (r.fields.size() != 6 || r.field(0) != std::to_string(i) || !hex(r.field(1), &row.routine) ||
            !hex(r.field(2), &row.code[0]) || !hex(r.field(3), &row.code[1]) || !parseSlots(r.field(4), &row))
            return false;
        // The hook column is checked, not trusted: the hooks are built from the row order.
        if (r.field(5) != hook_names[i]) return false;
        row.hook = static_cast<SglHook>(i);
    }
    const bool ok = layoutValue("image_size_min", &l.image_size_min) &&
                    layoutValue("method_tables", &l.method_tables) &&
                    layoutValue("method_tables_size", &l.method_tables_size) &&
                    layoutValue("hardware_class_1", &l.hardware_class[0]) &&
                    layoutValue("hardware_class_2", &l.hardware_class[1]) &&
                    layoutValue("blit_source", &l.blit_source) && layoutValue("draw_target", &l.draw_target) &&
                    layoutValue("clip_mode", &l.clip_mode) && layoutValue("clipper", &l.clipper) &&
                    layoutValue("clip_rect", &l.clip_rect) && layoutValue("second_rect", &l.second_rect) &&
                    layoutValue("state_byte", &l.state_byte) && layoutValue("state_word", &l.state_word) &&
                    layoutValue("constant_color", &l.constant_color) &&
                    layoutValue("ddraw_wrapper", &l.ddraw_wrapper) &&
                    layoutValue("screen_object_pointer", &l.screen_object_pointer) &&
                    layoutValue("screen_surface_m4", &l.screen_surface_m4) &&
                    layoutValue("screen_surface_0", &l.screen_surface_0) &&
                    layoutValue("primary_block_byte", &l.primary_block_byte) &&
                    layoutValue("lock_return", &l.lock_return) && layoutValue("unlock_return", &l.unlock_return) &&
                    layoutValue("object_back_buffer", &l.object_back_buffer) &&
                    layoutValue("object_visible_surface", &l.object_visible_surface) &&
                    layoutValue("surface_ddraw", &l.surface_ddraw) &&
                    layoutValue("surface_viewport_width", &l.surface_viewport_width) &&
                    layoutValue("surface_viewport_height", &l.surface_viewport_height);
    // For the slot test below, tables at 0x1000 with size 0x100 allow slots from 0x1000 to 0x10FC,
    // leaving room for the 4-byte entry. A size under 4 is refused because size - 4 would wrap to
    // a huge limit.
    if (!ok) return false;
    // Every slot must lie inside the one range whose protection the attachment changes.
    for (const SglPatchRow& row : l.rows)
        for (unsigned s = 0; s < row.slot_count; ++s)
            if (row.slots[s] < l.method_tables || row.slots[s] - l.method_tables > l.method_tables_size - 4 ||
                l.method_tables_size < 4)
                return false;
    *out = l;
    return true;
}

// Stops at the first mismatch and adds the row to the code, so attach_slot_differs + 6 means row
// 6. A routine must begin with the two expected words, and each of its slots must hold its
// absolute address: base 0x10000000 and routine 0x2340 require 0x10002340. A slot that already
// points elsewhere therefore fails.
std::uint32_t sgl_check_routines(const SglLayout& layout, std::uint32_t base, const SglMemory& memory) {
    for (unsigned i = 0; i < sgl_patch_rows; ++i) {
        const SglPatchRow& row = layout.rows[i];
        std::uint32_t code[2] = {};
        if (!memory.read(base + row.routine, code, sizeof code) || code[0] != row.code[0] || code[1] != row.code[1])
            return attach_code_differs + i;
        for (unsigned s = 0; s < row.slot_count; ++s) {
            std::uint32_t slot = 0;
            if (!memory.read(base + row.slots[s], &slot, sizeof slot) || slot != base + row.routine)
                return attach_slot_differs + i;
        }
    }
    return attach_ok;
}

std::uint32_t sgl_check_image(const SglImageFacts& f, std::uint32_t image_size_min) {
    const unsigned char* p = f.first_page;
    if (!p || p[0] != 'M' || p[1] != 'Z') return attach_bad_image;
    std::uint32_t lfanew = 0;
    std::memcpy(&lfanew, p + 0x3C, 4);
    // The sum is made in 64 bits so that a wild lfanew cannot wrap. The upper limit leaves room
    // for the 248 header bytes: 0xFFFFFF07 + 248 is 0xFFFFFFFF.
    const std::uint64_t header = static_cast<std::uint64_t>(f.base) + lfanew;
    if (header < 0x10000 || header > 0xFFFFFF07u) return attach_bad_image;
    const auto at = static_cast<std::uint32_t>(header);
    // 248 bytes are the 4-byte signature, the 20-byte file header and the 224-byte 32-bit optional
    // header. They fit the first page up to lfanew 3848.
    if (!f.header_readable || !f.header_readable(at, 248, f.context)) return attach_bad_image;
    // Inside the first page the bytes are at hand; beyond it the caller proved them readable.
    const unsigned char* h = lfanew <= 4096 - 248 ? p + lfanew : reinterpret_cast<const unsigned char*>(
                                                                      static_cast<std::uintptr_t>(at));
    std::uint32_t signature = 0, size = 0;
    std::uint16_t machine = 0;
    std::memcpy(&signature, h, 4);
    std::memcpy(&machine, h + 4, 2);
    std::memcpy(&size, h + 24 + 56, 4);  // optional header: SizeOfImage
    // Requires the PE signature and an x86 image. A larger image passes, as the size is only a
    // lower bound.
    if (signature != 0x00004550u || machine != 0x14C || size < image_size_min) return attach_bad_image;
    return attach_ok;
}
