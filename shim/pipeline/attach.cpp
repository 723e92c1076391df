// Attaching to the real renderer's internal 2D routines: every check first, then the one
// protected write of the method-table slots.
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/attach.h"
#include "shim/pipeline/sgl_hooks.h"

#include <cstring>

// Snapshot handed out by hd_render_get_stats. Its attached field is also the switch the hooks
// test: while it is zero they do nothing but forward.
HdRenderStats stats;
SglAttachment sgl;
// Non-zero while a hook or a frame read is at work on this thread. Hooks entered meanwhile only
// forward, so the renderer calls a replay makes are not mirrored again.
thread_local unsigned depth = 0;
extern "C" {
void* sgl_routine[sgl_patch_rows];
}

namespace {

// The image was proved readable range by range once, at attachment: reads inside it need no
// further query.
struct RendererMemory final : SglMemory {
    bool read(std::uint32_t address, void* out, std::size_t size) const override {
        const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
        if (!memory_readable(p, size)) return false;
        std::memcpy(out, p, size);
        return true;
    }
};

bool headerReadable(std::uint32_t address, std::size_t size, void*) {
    return memory_readable(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), size);
}

// The first non-null module tried, and the outcome of that try.
HMODULE attempted = nullptr;
bool attempt_result = false;

}  // namespace

std::uint32_t sgl_attach_checks(HMODULE module, SglAttachment* out) {
    const auto address = reinterpret_cast<std::uintptr_t>(module);
    // The upper bound keeps the first page inside 32 bits: 0xFFFFEFFF + 4096 is 0xFFFFFFFF.
    if (address < 0x10000 || address > 0xFFFFEFFFu || !memory_readable(module, 4096)) return attach_unreadable;
    SglLayout layout;
    if (!sgl_layout_load(&layout)) return attach_bad_image;
    SglImageFacts facts;
    facts.base = static_cast<std::uint32_t>(address);
    facts.first_page = reinterpret_cast<const unsigned char*>(module);
    facts.header_readable = headerReadable;
    if (std::uint32_t code = sgl_check_image(facts, layout.image_size_min)) return code;

    SglAttachment a;
    a.module = module;
    a.base = facts.base;
    a.layout = layout;
    a.create_texture = reinterpret_cast<void*>(GetProcAddress(module, "sgl_CreateMemoryTexture"));
    a.lock_texture = reinterpret_cast<void*>(GetProcAddress(module, "sgl_LockTexture"));
    a.unlock_texture = reinterpret_cast<void*>(GetProcAddress(module, "sgl_UnlockTexture"));
    a.release_texture = reinterpret_cast<void*>(GetProcAddress(module, "sgl_FreeTexture"));
    a.change_palette = reinterpret_cast<void*>(GetProcAddress(module, "sgl_ChangePalette"));
    if (!a.create_texture || !a.lock_texture || !a.unlock_texture || !a.release_texture || !a.change_palette)
        return attach_export_missing;

    if (std::uint32_t code = sgl_check_routines(layout, a.base, RendererMemory{})) return code;
    // Looked up after the required exports have been tested, so a null here does not stop the
    // attachment.
    a.match_color = reinterpret_cast<void*>(GetProcAddress(module, "sgl_SetConstantColor"));
    if (out) *out = a;
    return attach_ok;
}

namespace {

std::uint32_t attach(HMODULE module) {
    SglAttachment a;
    if (std::uint32_t code = sgl_attach_checks(module, &a)) return code;
    const SglLayout& layout = a.layout;

    auto* tables = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(a.base + layout.method_tables));
    DWORD old = 0;
    // This is the last step that can fail. Nothing has been written before it, so each failure
    // leaves the tables as they were.
    if (!VirtualProtect(tables, layout.method_tables_size, PAGE_READWRITE, &old)) return attach_protect_failed;
    // Filled before any slot changes, because a hook may be entered as soon as its slot is written
    // and forwards through this array.
    for (unsigned i = 0; i < sgl_patch_rows; ++i) sgl_routine[i] =
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(a.base + layout.rows[i].routine));
    for (unsigned i = 0; i < sgl_patch_rows; ++i) {
        const SglPatchRow& row = layout.rows[i];
        const auto hook = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(sgl_entry(i)));
        for (unsigned s = 0; s < row.slot_count; ++s)
            std::memcpy(tables + (row.slots[s] - layout.method_tables), &hook, 4);
    }
    DWORD ignored = 0;
    VirtualProtect(tables, layout.method_tables_size, old, &ignored);
    // Published before attach_sgl sets stats.attached; until then the hooks forward through
    // sgl_routine alone and do not need it.
    sgl = a;
    return attach_ok;
}

}  // namespace

bool attach_sgl(HMODULE renderer) {
    // A second attach would record the hooks' own slots as patched twice, so one non-null module
    // gets one try and later calls repeat its result, true for that same module alone. A null
    // module fails the address check and does not use up the try.
    if (attempted) return attempt_result && renderer == attempted;
    attempted = renderer;
    const std::uint32_t code = attach(renderer);
    stats.code = code;
    stats.attached = code == attach_ok ? 1 : 0;
    attempt_result = code == attach_ok;
    return attempt_result;
}

std::uint32_t attach_sgl_failure_stage() { return stats.code; }

HdRenderStats* hd_render_get_stats(HdRenderStats* out) {
    if (out) *out = stats;
    return out;
}
