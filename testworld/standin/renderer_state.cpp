/*
 * Writes settings from the environment into the module's image at offsets named in the build data,
 * and makes the screen object the image points to. standin_renderer_state_init comes first,
 * because it stores the base that the offsets are added to. At each screen set-up,
 * standin_state_before_init_screen reads and applies the settings again, and
 * standin_state_screen_created builds the object from that same `current`. A changed environment
 * variable therefore takes effect at the next set-up, without loading the library again.
 */
#include "testworld/standin/renderer_state.h"

#include "builddata/build_data.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

unsigned char* image = nullptr;
wchar_t screens_path[MAX_PATH];

// The digits are read as hexadecimal without a 0x prefix, which from_chars does not accept.
std::uint32_t offset(std::string_view key) {
    auto v = build_data::value("renderer_layout", key);
    std::uint32_t n = 0;
    if (v) std::from_chars(v->data(), v->data() + v->size(), n, 16);
    return n;
}

std::uint32_t* word_at(std::uint32_t rva) { return reinterpret_cast<std::uint32_t*>(image + rva); }

std::uint32_t address_of(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Environment value of NAME, or "" when unset.
const char* env(const char* name) {
    // One buffer serves every call, so a result must be used before the next variable is read. A
    // value of 64 characters or more counts as unset.
    static char buf[64];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return "";
    return buf;
}

struct settings {
    std::int32_t mode_w = 1024, mode_h = 768, mode_d = 16;
    std::int32_t back_w = 0, back_h = 0;
    std::uint32_t scene_byte = 0, scene_word = 0;
    bool other_class = false, moved_slot = false, fullscreen = false, fail = false;
};

settings read_settings() {
    settings s;
    // Fields that do not match keep their defaults: "800x600" changes the size and leaves the
    // depth at 16.
    std::sscanf(env("R3STANDIN_DISPLAY_MODE"), "%dx%dx%d", &s.mode_w, &s.mode_h, &s.mode_d);
    // The back buffer follows the display mode unless its own variable overrides it, so the mode
    // has to be read first.
    s.back_w = s.mode_w;
    s.back_h = s.mode_h;
    std::sscanf(env("R3STANDIN_BACK_BUFFER"), "%dx%d", &s.back_w, &s.back_h);
    // Base 0 accepts decimal and 0x notation alike; "0x10" gives 16.
    s.scene_byte = static_cast<std::uint32_t>(std::strtoul(env("R3STANDIN_SCENE_BYTE"), nullptr, 0));
    s.scene_word = static_cast<std::uint32_t>(std::strtoul(env("R3STANDIN_SCENE_WORD"), nullptr, 0));
    s.other_class = std::strcmp(env("R3STANDIN_SCREEN_CLASS"), "other") == 0;
    s.moved_slot = std::strcmp(env("R3STANDIN_METHOD_SLOT"), "moved") == 0;
    s.fullscreen = env("R3STANDIN_SCREEN_FULLSCREEN")[0] == '1';
    s.fail = env("R3STANDIN_FAIL_INIT_SCREEN")[0] == '1';
    return s;
}

settings current;

// Screen objects live in the renderer's own memory, like the real renderer's heap objects.
constexpr unsigned object_capacity = 64;
// Used in turn, so an object stays intact until 64 newer ones have been made.
alignas(16) unsigned char objects[object_capacity][128];
unsigned objects_made = 0;

// Also rewrites the screen method's slot, so an address that was put there since the last call is
// replaced.
void apply_state() {
    const std::uint32_t base = address_of(image);
    *word_at(offset("d3d_screen_method_slot")) =
        base + offset("d3d_screen_method") + (current.moved_slot ? 0x10u : 0u);
    // Only the low byte is kept: 0x1FF is stored as 0xFF.
    image[offset("scene_switch_byte")] = static_cast<unsigned char>(current.scene_byte);
    *word_at(offset("scene_switch_word")) = current.scene_word;
    *word_at(offset("display_mode_width")) = static_cast<std::uint32_t>(current.mode_w);
    *word_at(offset("display_mode_height")) = static_cast<std::uint32_t>(current.mode_h);
    *word_at(offset("display_mode_depth")) = static_cast<std::uint32_t>(current.mode_d);
}

void note_screen(HWND window, std::uint32_t fullscreen) {
    if (!screens_path[0]) return;
    // Opened for appending, so each set-up adds a line and those of earlier runs remain.
    HANDLE f = CreateFileW(screens_path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    RECT r{};
    GetWindowRect(window, &r);
    char line[256];
    int n = std::snprintf(line, sizeof line, "screen fullscreen=%u style=%08lx exstyle=%08lx rect=%ld,%ld %ldx%ld\n",
                          fullscreen, static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
                          static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)), r.left, r.top,
                          r.right - r.left, r.bottom - r.top);
    DWORD w;
    if (n > 0) WriteFile(f, line, static_cast<DWORD>(n), &w, nullptr);
    CloseHandle(f);
}

}  // namespace

void standin_renderer_state_init(unsigned char* base, HMODULE module) {
    image = base;
    DWORD len = GetModuleFileNameW(module, screens_path, MAX_PATH);
    wchar_t* slash = len && len < MAX_PATH ? wcsrchr(screens_path, L'\\') : nullptr;
    if (slash && (slash - screens_path) + 24 < MAX_PATH) wcscpy(slash + 1, L"standin-screens.txt");
    else screens_path[0] = 0;
    // The Direct3D screen's method at its routine offset only returns.
    unsigned char* method = image + offset("d3d_screen_method");
    // 0xC3 is a plain return. It is written only over a zero byte, so code already present at that
    // offset stays.
    if (*method == 0) *method = 0xC3;
    current = read_settings();
    apply_state();
}

// Applies the settings and notes the window even when the result will be false, which makes the
// caller give up the set-up.
bool standin_state_before_init_screen(HWND window, std::uint32_t fullscreen, const std::int32_t* desc) {
    current = read_settings();
    apply_state();
    if (IsWindow(window)) note_screen(window, fullscreen);
    return !current.fail;
}

void standin_state_screen_created(HWND window, const std::int32_t* desc) {
    // The 65th object takes the place of the first. Clearing it removes the old fields, as only
    // some are set below.
    unsigned char* o = objects[objects_made++ % object_capacity];
    std::memset(o, 0, 128);
    // Copies one word to a named offset, which must leave four bytes inside the 128-byte object.
    auto set = [&](const char* key, std::uint32_t v) { std::memcpy(o + offset(key), &v, 4); };
    const std::uint32_t base = address_of(image);
    set("object_class", base + offset("d3d_screen_class") + (current.other_class ? 4u : 0u));
    set("object_window", address_of(window));
    set("object_fullscreen", current.fullscreen ? 1u : 0u);
    set("object_width", desc ? static_cast<std::uint32_t>(desc[0]) : 640u);
    set("object_height", desc ? static_cast<std::uint32_t>(desc[1]) : 480u);
    set("object_depth", desc ? static_cast<std::uint32_t>(desc[2]) : static_cast<std::uint32_t>(current.mode_d));
    set("object_back_width", static_cast<std::uint32_t>(current.back_w));
    set("object_back_height", static_cast<std::uint32_t>(current.back_h));
    *word_at(offset("screen_object_pointer")) = address_of(o);
}
