#include "shim/pipeline/texture_registry.h"

#include "shim/core/hook_seams.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/diag/detail_log.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/match_panel.h"
#include "shim/pipeline/refresh.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <new>

namespace {

template <class F>
F as(void* p) {
    return reinterpret_cast<F>(p);
}

const void* ptr(std::uint32_t a) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a)); }

struct RendererShadows final : ShadowRenderer {
    bool record(std::uint32_t address, NativeTexture* out, bool known) override {
        return renderer_record(address, out, known);
    }
    std::uint32_t resolve(std::uint32_t handle) override { return ::resolve(handle); }
    std::uint64_t palette_hash(const NativeTexture& t) override { return ::palette_hash(t); }
    std::uint32_t create(std::uint32_t w, std::uint32_t h, std::uint32_t flags) override {
        return renderer_create(w, h, flags);
    }
    bool lock(std::uint32_t texture, std::uint32_t mode, LockedPixels* out) override {
        return renderer_lock(texture, mode, out);
    }
    void unlock(std::uint32_t texture) override { renderer_unlock(texture); }
    void release(std::uint32_t texture) override { renderer_release(texture); }
    bool screen_buffer(std::uint32_t address) override {
        const SglLayout& l = sgl.layout;
        const auto word = [&](std::uint32_t off) { return *static_cast<const std::uint32_t*>(ptr(sgl.base + off)); };
        return address == word(l.screen_surface_m4) || address == word(l.screen_surface_0) || address == resolve(0xFFFFFFFFu);
    }
    bool refresh(ShadowEntry& e) override { return pipeline_refresh(e); }
    bool sync_palette(ShadowEntry& e) override { return pipeline_sync_palette(e); }
};

RendererShadows backend;
alignas(ShadowRegistry) unsigned char registry_storage[sizeof(ShadowRegistry)];
ShadowRegistry* registry = nullptr;

std::atomic<DWORD> screen_thread{0};
std::atomic<bool> foreign_logged{false};

// The common guard: attached, not re-entered; depth raised for the whole operation.
struct Guard {
    bool ok;
    Guard() : ok(stats.attached != 0 && depth == 0) {
        if (ok) depth = 1;
    }
    ~Guard() {
        if (ok) depth = 0;
    }
};

int replace(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t w, std::uint32_t h, std::uint32_t pitch,
            ShadowKind kind) {
    if (!replace_size_allowed(kind, w, h) || !pixels || static_cast<std::uint64_t>(pitch) < std::uint64_t(w) * 4) return 0;
    Guard g;
    return g.ok ? shadows().replace(texture, pixels, w, h, pitch, kind) : 0;
}

// The canonical walk with its checks (record, requested size, palette, lock).
bool read_canonical(std::uint32_t handle, std::uint32_t* pixels, std::uint32_t w, std::uint32_t h, std::uint64_t* hash) {
    const std::uint32_t address = resolve(handle);
    NativeTexture t;
    if (!address || !renderer_record(address, &t, false)) return false;
    if (pixels && (t.width != w || t.height != h)) return false;
    const std::uint32_t* palette = nullptr;
    if (t.bytes_per_pixel == 1) {
        if (!t.palette || !memory_readable(ptr(t.palette), native_palette_size)) return false;
        palette = static_cast<const std::uint32_t*>(ptr(t.palette));
    }
    LockedPixels lock;
    if (!renderer_lock(address, 1, &lock)) return false;
    const bool ok = canonical_read(t, lock, palette, pixels, hash);
    renderer_unlock(address);
    return ok;
}

}  // namespace

ShadowRegistry& shadows() {
    if (!registry) registry = new (registry_storage) ShadowRegistry(backend, stats);
    return *registry;
}

ShadowEntry* prepare_shadow(std::uint32_t texture) { return shadows().prepare(texture); }
ShadowEntry* ensure(std::uint32_t texture) { return shadows().ensure(texture); }

std::uint32_t resolve(std::uint32_t handle) {
    if (!sgl.base) return 0;
    const auto h = static_cast<std::int32_t>(handle);
    if (h > 0) return handle;
    const SglLayout& l = sgl.layout;
    const auto word = [&](std::uint32_t off) { return *static_cast<const std::uint32_t*>(ptr(sgl.base + off)); };
    switch (h) {
    case 0: return word(l.screen_surface_0);
    case -4: return word(l.screen_surface_m4);
    case -2: return word(l.screen_object_pointer);
    case -1:
    case -3: {
        // Every mirrored draw asks for the back buffer: a screen object is proved readable
        // once, when it first becomes the current one (the renderer keeps it until the next
        // screen set-up, which makes a new one).
        static std::uint32_t proved = 0;
        const std::uint32_t screen = word(l.screen_object_pointer);
        if (!screen) return 0;
        if (screen != proved) {
            if (!memory_readable(ptr(screen), 116)) return 0;
            proved = screen;
        }
        return *static_cast<const std::uint32_t*>(ptr(screen + l.object_back_buffer));
    }
    default: return 0;
    }
}

bool renderer_record(std::uint32_t address, NativeTexture* out, bool known) {
    if (address < 0x10000 || address > 0xFFFFFFFFu - native_record_size) return false;
    if (!known && !memory_readable(ptr(address), native_record_size)) return false;
    return native_texture_parse(static_cast<const unsigned char*>(ptr(address)), out);
}

bool renderer_lock(std::uint32_t texture, std::uint32_t mode, LockedPixels* out) {
    std::uint32_t info[5] = {};
    if (!as<int(__cdecl*)(std::uint32_t, std::uint32_t*, std::uint32_t)>(sgl.lock_texture)(texture, info, mode))
        return false;
    out->rows = static_cast<const unsigned char*>(ptr(info[0]));
    out->width = info[2];
    out->height = info[3];
    out->pitch = info[4];
    if (!out->rows) {
        renderer_unlock(texture);
        return false;
    }
    return true;
}

void renderer_unlock(std::uint32_t texture) { as<int(__cdecl*)(std::uint32_t)>(sgl.unlock_texture)(texture); }

std::uint32_t renderer_create(std::uint32_t w, std::uint32_t h, std::uint32_t flags) {
    return as<std::uint32_t(__cdecl*)(std::uint32_t, std::uint32_t, std::uint32_t)>(sgl.create_texture)(w, h, flags);
}

void renderer_release(std::uint32_t texture) { as<int(__cdecl*)(std::uint32_t)>(sgl.release_texture)(texture); }

std::uint64_t palette_hash(const NativeTexture& t) {
    if (t.bytes_per_pixel != 1 || !t.palette || !memory_readable(ptr(t.palette), native_palette_size)) return 0;
    return fnv1a(ptr(t.palette), native_palette_size);
}

void hd_render_set_screen_thread() { screen_thread.store(GetCurrentThreadId()); }

bool hd_render_on_screen_thread() {
    const DWORD t = screen_thread.load();
    if (t == 0 || t == GetCurrentThreadId()) return true;
    if (!foreign_logged.exchange(true)) {
        const DWORD entry = GetLastError();
        r3_log(log_file, "hd textures: load or free on thread %lu, not the screen's %lu; no HD work for it\n",
               static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned long>(t));
        r3_log_flush(log_file);
        SetLastError(entry);
    }
    return false;
}

int hd_render_texture_size(std::uint32_t texture, std::uint32_t* width, std::uint32_t* height) {
    NativeTexture t;
    const std::uint32_t address = resolve(texture);
    if (!address || !renderer_record(address, &t, false)) return 0;
    if (width) *width = t.width;
    if (height) *height = t.height;
    return 1;
}

int hd_render_native_rgba_hash(std::uint32_t texture, std::uint64_t* hash) {
    Guard g;
    return g.ok && read_canonical(texture, nullptr, 0, 0, hash) ? 1 : 0;
}

int hd_render_read_icon(std::uint32_t texture, std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
    if (!pixels || width < 1 || width > 160 || height < 1 || height > 180) return 0;
    Guard g;
    std::uint64_t hash = 0;
    return g.ok && read_canonical(texture, pixels, width, height, &hash) ? 1 : 0;
}

int hd_render_camp_marker_hash(std::uint32_t texture, std::uint64_t* hash) {
    Guard g;
    if (!g.ok) return 0;
    const std::uint32_t address = resolve(texture);
    NativeTexture t;
    if (!address || !renderer_record(address, &t, false) || !camp_marker_candidate(t)) return 0;
    LockedPixels lock;
    if (!renderer_lock(address, 1, &lock)) return 0;
    const bool ok = camp_marker_hash(lock, hash);
    renderer_unlock(address);
    return ok ? 1 : 0;
}

int hd_render_replace_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                              std::uint32_t height, std::uint32_t pitch) {
    return replace(texture, pixels, width, height, pitch, ShadowKind::background);
}
int hd_render_replace_font_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t pitch) {
    return replace(texture, pixels, width, height, pitch, ShadowKind::font);
}
int hd_render_replace_sprite_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t pitch) {
    return replace(texture, pixels, width, height, pitch, ShadowKind::sprite);
}

void hd_render_forget(std::uint32_t texture) {
    if (!hd_render_on_screen_thread()) return;
    Guard g;
    if (!g.ok) return;
    shadows().forget(texture);
    match_glyphs_forget(texture);
}

void hd_render_forget_all() {
    if (!hd_render_on_screen_thread()) return;
    Guard g;
    if (!g.ok) return;
    shadows().forget_all();
    match_glyphs_forget_all();
    hd_render_reset_coverage();
}
