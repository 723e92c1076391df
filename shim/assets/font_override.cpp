/*
 * Connects the platform-free font override logic to Win32 files and the hd_render texture
 * functions. One process-wide font_overrides object holds the manifest state: font_override_init
 * fills it and font_override_texture consults it for each texture. A texture call made before init
 * finds no font configured and returns 0.
 */
#include "shim/assets/font_override.h"

#include "shim/assets/asset_override.h"
#include "shim/assets/font_override_core.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/diag/detail_log.h"

#include <windows.h>

namespace {

class shadow_fonts : public font_registry {
public:
    int texture_size(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) override {
        return hd_render_texture_size(texture, &width, &height);
    }
    int native_rgba_hash(std::uint32_t texture, std::uint64_t& hash) override {
        return hd_render_native_rgba_hash(texture, &hash);
    }
    int replace_font_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                             std::uint32_t height, std::uint32_t pitch) override {
        return hd_render_replace_font_texture(texture, pixels, width, height, pitch);
    }
};

font_overrides& fonts() {
    // Since nothing deletes the object, no destructor runs at exit, and a late texture call still
    // finds it whole.
    static font_overrides* const state = new font_overrides();  // lives until the process ends
    return *state;
}

}  // namespace

void font_override_init(r3_log_stream* log) {
    const DWORD entry = GetLastError();
    // asset_exe_path is the program's UTF-16 path as UTF-8; the files open it as UTF-16 again.
    fonts().init(asset_exe_path(), asset_win32_files(), [log](const std::string& line) { r3_log(log, "%s", line.c_str()); });
    r3_log_flush(log);
    SetLastError(entry);
}

int font_override_texture(const char* name, std::uint32_t texture) {
    const DWORD entry = GetLastError();
    shadow_fonts registry;
    // File access and logging in here can change the thread's last-error value, so the value saved
    // on entry is put back for the caller.
    const int result = fonts().texture(name, texture, asset_win32_files(), registry);
    SetLastError(entry);
    return result;
}
