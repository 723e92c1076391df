/*
 * Reads a module's import table through a caller-supplied reader and turns raw identifier bytes
 * and message texts into wording for the log. The scan checks the headers first, then walks the
 * descriptors and, for ddraw.dll and user32.dll only, records where each import's pointer slot
 * lies. Every read may fail, and a failure ends only the name, table or walk it belongs to once
 * the headers are accepted. The remaining functions keep no state and depend only on their
 * arguments and, for layout offsets, the build data.
 */
#include "shim/diag/ddraw_observe_core.h"

#include "shim/diag/log_format.h"

#include "builddata/build_data.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool read32(const ddraw_module_reader& read, std::uint32_t rva, std::uint32_t& out) {
    std::uint8_t b[4];
    if (!read(rva, b, 4)) return false;
    out = le32(b);
    return true;
}

// A zero-terminated name of at most `limit` characters, read byte by byte so that a name
// at the very end of readable memory is still found.
bool read_name(const ddraw_module_reader& read, std::uint32_t rva, std::size_t limit, std::string& out) {
    out.clear();
    // The loop runs limit + 1 times, so a name of exactly `limit` characters still reaches its
    // terminator. A longer one returns false with the partial text left in `out`.
    for (std::size_t i = 0; i <= limit; ++i) {
        char c;
        if (rva + i < rva || !read(static_cast<std::uint32_t>(rva + i), &c, 1)) return false;
        if (c == 0) return true;
        out += c;
    }
    return false;
}

// Folds only A to Z, so the result does not depend on the locale.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Interface identifiers as stored in memory (Data1..Data3 little-endian, then 8 bytes).
struct Known {
    std::uint32_t d1;
    std::uint16_t d2, d3;
    std::uint8_t d4[8];
};
// Rebuilds the stored byte order field by field, so the comparison does not rely on how the
// compiler lays out Known.
bool is(const std::uint8_t (&g)[16], const Known& k) {
    std::uint8_t b[16];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(k.d1 >> (8 * i));
    b[4] = static_cast<std::uint8_t>(k.d2), b[5] = static_cast<std::uint8_t>(k.d2 >> 8);
    b[6] = static_cast<std::uint8_t>(k.d3), b[7] = static_cast<std::uint8_t>(k.d3 >> 8);
    std::memcpy(b + 8, k.d4, 8);
    return std::memcmp(b, g, 16) == 0;
}
const Known kDDraw1 = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const Known kDDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const Known kDDraw4 = {0x9C59509A, 0x39BD, 0x11D1, {0x8C, 0x4A, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};
const Known kDDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
const Known kD3D3 = {0xBB223240, 0xE72B, 0x11D0, {0xA9, 0xB4, 0x00, 0xAA, 0x00, 0xC0, 0x99, 0x3E}};
const Known kHal = {0x84E63DE0, 0x46AA, 0x11CF, {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E}};
const Known kRgb = {0xA4665C60, 0x2673, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const Known kRamp = {0xF2086B20, 0x259F, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};

}  // namespace

bool ddraw_scan_imports(const ddraw_module_reader& read, ddraw_import_scan& out) {
    out = {};
    std::uint8_t dos[64];
    if (!read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const std::uint32_t pe = le32(dos + 0x3C);
    if (pe >= 0x100001) return false;
    // Signature, file header (20 bytes), optional header up to and including the import
    // directory entry (96 + 2 * 8 bytes).
    std::uint8_t h[4 + 20 + 112];
    if (!read(pe, h, sizeof h) || std::memcmp(h, "PE\0\0", 4) != 0) return false;
    // The optional header follows the 4-byte signature and the 20-byte file header. Within it, 56
    // is the image size, 92 the directory count, and 104 and 108 the import directory's offset and
    // size.
    const std::uint8_t* opt = h + 24;
    if ((opt[0] | opt[1] << 8) != 0x10B) return false;
    const std::uint32_t image_size = le32(opt + 56);
    const std::uint32_t directories = le32(opt + 92);
    if (directories < 2 || image_size < 0x1000) return false;
    const std::uint32_t import_rva = le32(opt + 104);
    const std::uint32_t import_size = le32(opt + 108);
    // The offset is tested before the subtraction so that it cannot wrap. With an image of 0x5000
    // and an offset of 0x4F00, 0x100 bytes remain and a size of 0x200 is rejected.
    if (import_size < 20 || import_rva >= image_size || import_size > image_size - import_rva) return false;
    out.image_size = image_size;

    // `d` starts below the image size and advances only while 20 bytes remain, so the subtraction
    // never wraps. The walk is bounded by the image, not by the directory's stated size.
    for (std::uint32_t d = import_rva; image_size - d >= 20; d += 20) {
        std::uint8_t desc[20];
        if (!read(d, desc, sizeof desc)) break;
        const std::uint32_t names = le32(desc), name = le32(desc + 12), slots = le32(desc + 16);
        // An all-zero descriptor ends the table. One without a lookup table ends it too, because
        // the slots of a loaded module hold addresses and no longer lead to names.
        if (name == 0 || names == 0 || slots == 0) break;
        std::string library;
        if (!read_name(read, name, 255, library)) continue;
        const bool ddraw = same_name(library, "ddraw.dll");
        if (!ddraw && !same_name(library, "user32.dll")) continue;
        for (std::uint32_t i = 0; i < ddraw_thunk_limit; ++i) {
            std::uint32_t thunk = 0, slot_value = 0;
            const std::uint32_t slot = slots + 4 * i;
            // The slot's value is not used; reading it only proves that the slot is readable. A
            // zero lookup entry ends this library's list.
            if (slot < slots || !read32(read, names + 4 * i, thunk) || !read32(read, slot, slot_value) || thunk == 0)
                break;
            // Counted before the name is read, so an import whose name cannot be read is still
            // counted here though it is missing from `imports`.
            if (ddraw) ++out.ddraw_imports;
            ddraw_import imp{library, {}, slot};
            // A set top bit means import by ordinal, which leaves `function` empty.
            if (!(thunk & 0x80000000u)) {
                // IMAGE_IMPORT_BY_NAME: a 16-bit hint, then the name.
                if (thunk + 2 < thunk || !read_name(read, thunk + 2, ddraw_name_limit, imp.function)) continue;
            }
            out.imports.push_back(std::move(imp));
        }
    }
    return true;
}

bool ddraw_layout_value(std::string_view key, std::uint32_t& out) {
    auto v = build_data::value("renderer_layout", key);
    if (!v || v->empty()) return false;
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n, 16);
    // The whole value must be hex digits: "1A2C" gives 0x1A2C, while "0x1A2C" stops at the x and
    // is refused. `out` changes only on success.
    if (ec != std::errc{} || end != v->data() + v->size()) return false;
    out = n;
    return true;
}

bool ddraw_is_call_through(const std::uint8_t (&code)[6], std::uint32_t slot_address) {
    // The operand is an absolute address stored low byte first: FF 15 34 12 40 00 matches slot
    // 0x00401234.
    return code[0] == 0xFF && code[1] == 0x15 && le32(code + 2) == slot_address;
}

std::string ddraw_guid_text(const std::uint8_t (&g)[16]) {
    char text[40];
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(le32(g)), static_cast<unsigned>(g[4] | g[5] << 8),
                  static_cast<unsigned>(g[6] | g[7] << 8), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

ddraw_interface ddraw_interface_of(const std::uint8_t (&iid)[16]) {
    if (is(iid, kDDraw1)) return ddraw_interface::ddraw1;
    if (is(iid, kDDraw2)) return ddraw_interface::ddraw2;
    if (is(iid, kDDraw4)) return ddraw_interface::ddraw4;
    if (is(iid, kDDraw7)) return ddraw_interface::ddraw7;
    if (is(iid, kD3D3)) return ddraw_interface::d3d3;
    return ddraw_interface::none;
}

const char* ddraw_interface_family(ddraw_interface i) {
    switch (i) {
    case ddraw_interface::none: return "";
    case ddraw_interface::d3d3: return "D3D3";
    // Covers the four DirectDraw versions, so a new enumerator lands here unless it gets its own
    // case.
    default: return "DDraw";
    }
}

const char* ddraw_device_name(const std::uint8_t (&guid)[16]) {
    if (is(guid, kHal)) return "HAL";
    if (is(guid, kRgb)) return "RGB";
    if (is(guid, kRamp)) return "Ramp";
    return "other";
}

std::string ddraw_message_text(std::string_view utf8) {
    std::string out(utf8.substr(0, utf8_prefix_length(utf8, 2048)));
    // Each replacement is one byte for one byte, so the cut length holds, and bytes from 0x80 up,
    // which form multi-byte characters, stay untouched.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}
