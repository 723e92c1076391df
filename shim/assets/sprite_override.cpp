/*
 * Connects the texture-load hooks to one process-wide sprite table. Start-up fills the table from
 * the files beside the game's program; each later texture call goes through an adapter that
 * forwards the table's requests to the hd_render functions. The portrait hashes must be in place
 * before the table's init, which loads the portraits against them. Start-up and the texture call
 * both restore the thread's last-error value, so the calling code does not see changes made by the
 * file work in between.
 */
#include "shim/assets/sprite_override.h"

#include "shim/assets/asset_override.h"
#include "shim/assets/portrait_fix_core.h"
#include "shim/assets/sprite_override_core.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/diag/detail_log.h"

#include <windows.h>

namespace {

class shadow_sprites : public sprite_registry {
public:
    int texture_size(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) override {
        return hd_render_texture_size(texture, &width, &height);
    }
    int native_rgba_hash(std::uint32_t texture, std::uint64_t& hash) override {
        return hd_render_native_rgba_hash(texture, &hash);
    }
    int camp_marker_hash(std::uint32_t texture, std::uint64_t& hash) override {
        return hd_render_camp_marker_hash(texture, &hash);
    }
    int read_icon(std::uint32_t texture, std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) override {
        return hd_render_read_icon(texture, pixels, width, height);
    }
    int replace_sprite_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                               std::uint32_t height, std::uint32_t pitch) override {
        return hd_render_replace_sprite_texture(texture, pixels, width, height, pitch);
    }
};

sprite_overrides& sprites() {
    static sprite_overrides* const state = new sprite_overrides();  // lives until the process ends
    return *state;
}

// The trace is on only for the exact value "1".
bool trace_requested() {
    char value[4];
    // The call returns the length without the terminator, so "1" gives 1. An unset variable gives
    // 0 and a value too long for the buffer gives the size it needs; both fail the test below.
    const DWORD n = GetEnvironmentVariableA("R3HD_SPRITE_TRACE", value, sizeof value);
    return n == 1 && value[0] == '1';
}

}  // namespace

void sprite_override_init(r3_log_stream* log) {
    const DWORD entry = GetLastError();
    // The portraits of the supported build are known by their hashes (build data).
    portrait_fix_build build;
    portrait_hashes hashes{};
    portrait_build_from_data(build, hashes);
    sprites().set_portrait_hashes(hashes);
    // The table keeps this callback for its later log lines, so `log` must outlive the call. The
    // "%s" keeps a percent sign in a file name from being read as a format.
    sprites().init(asset_exe_path(), trace_requested(), asset_win32_files(),
                   [log](const std::string& line) { r3_log(log, "%s", line.c_str()); });
    r3_log_flush(log);
    SetLastError(entry);
}

int sprite_override_texture(const char* name, std::uint32_t texture) {
    const DWORD entry = GetLastError();
    shadow_sprites registry;
    const int result = sprites().texture(name, texture, asset_win32_files(), registry);
    SetLastError(entry);
    return result;
}

int sprite_override_portraits_enabled() { return sprites().portraits_enabled() ? 1 : 0; }

const std::uint32_t* sprite_lineup_portrait(unsigned resource_id) { return sprites().lineup_portrait(resource_id); }
