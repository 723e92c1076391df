#pragma once
// What the frame pipeline knows of the real renderer's inside (build data): the patch table
// of its 15 internal 2D routines and the drawing state it saves and sets during a replay.
// Platform-free, together with the attachment's checks over a view of the renderer's memory,
// so that every stage code is table-tested on the host.
#include <cstddef>
#include <cstdint>

constexpr unsigned sgl_patch_rows = 15;
constexpr unsigned sgl_patch_max_slots = 8;

// The hooks, in the order of the patch table's hook column names.
enum class SglHook : std::uint8_t {
    primary_blt, primary_blt_rc, bitmap, fill, line, blt, unlock, blt_rc,
    hardware_bitmap, hardware_fill, hardware_line, lock, hardware_blt, hardware_blt_rc, hardware_clear,
};

struct SglPatchRow {
    std::uint32_t routine = 0;       // offset from the module base
    std::uint32_t code[2] = {};      // the routine's first 8 bytes, two little-endian words
    std::uint32_t slots[sgl_patch_max_slots] = {};
    unsigned slot_count = 0;
    SglHook hook = SglHook::primary_blt;
};

struct SglLayout {
    SglPatchRow rows[sgl_patch_rows];
    std::uint32_t image_size_min = 0;
    std::uint32_t method_tables = 0, method_tables_size = 0;
    std::uint32_t hardware_class[2] = {};
    std::uint32_t blit_source = 0, draw_target = 0, clip_mode = 0, clipper = 0, clip_rect = 0, second_rect = 0;
    std::uint32_t state_byte = 0, state_word = 0, constant_color = 0, ddraw_wrapper = 0;
    std::uint32_t screen_object_pointer = 0, screen_surface_m4 = 0, screen_surface_0 = 0, primary_block_byte = 0;
    std::uint32_t lock_return = 0, unlock_return = 0, object_back_buffer = 0;
    // Presentation: the screen object's visible-surface wrapper; within a surface record its
    // DirectDraw surface and (back buffer) viewport width and height.
    std::uint32_t object_visible_surface = 0, surface_ddraw = 0, surface_viewport_width = 0,
                  surface_viewport_height = 0;
};

// From the build data; false when a row or value is missing or malformed, a row's hook is
// not its row's, or a slot lies outside the method tables.
bool sgl_layout_load(SglLayout* out);

// Attachment stage codes.
constexpr std::uint32_t attach_ok = 0;
constexpr std::uint32_t attach_unreadable = 1;
constexpr std::uint32_t attach_bad_image = 2;
constexpr std::uint32_t attach_export_missing = 3;
constexpr std::uint32_t attach_protect_failed = 4;
constexpr std::uint32_t attach_code_differs = 100;   // + row
constexpr std::uint32_t attach_slot_differs = 200;   // + row

// A read of the renderer's memory that first proves the range readable.
struct SglMemory {
    virtual ~SglMemory() = default;
    virtual bool read(std::uint32_t address, void* out, std::size_t size) const = 0;
};

// The routine and slot checks of the attachment, in row order: attach_ok, or the stage code
// of the first row that differs (code bytes before slots within a row).
std::uint32_t sgl_check_routines(const SglLayout& layout, std::uint32_t base, const SglMemory& memory);

// The image checks of stage 2 over the first bytes of the module (at least 4096): "MZ",
// the PE header inside the module's first page range, readable for 248 bytes, i386, image
// size at least `image_size_min`. `header_readable` answers for the header's address.
struct SglImageFacts {
    std::uint32_t base = 0;
    const unsigned char* first_page = nullptr;  // 4096 bytes
    bool (*header_readable)(std::uint32_t address, std::size_t size, void* context) = nullptr;
    void* context = nullptr;
};
std::uint32_t sgl_check_image(const SglImageFacts& facts, std::uint32_t image_size_min);
