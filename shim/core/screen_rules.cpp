/*
 * Turns the build data's hex rows into renderer offsets and decides the scene switch and the
 * independent render size from plain values. Facts read from the renderer arrive in
 * SceneSwitchFacts, and scene_switch_reuses_mode judges them without touching that memory itself.
 * Refusal is the default: a failed condition gives false or 0, and a failed load leaves the
 * caller's layout unchanged.
 */
#include "shim/core/screen_rules.h"

#include "builddata/build_data.h"

#include <charconv>
#include <string_view>

namespace {
bool hexField(std::string_view key, std::uint32_t* out) {
    auto v = build_data::value("renderer_layout", key);
    if (!v || v->empty()) return false;
    std::uint32_t n = 0;
    // from_chars takes bare hex digits: `1A4` gives 420, while `0x1A4` stops at the x and fails
    // the end test below. A value beyond 32 bits sets ec.
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n, 16);
    if (ec != std::errc{} || end != v->data() + v->size()) return false;
    *out = n;
    return true;
}
}  // namespace

bool renderer_layout_load(RendererLayout* out) {
    if (!out) return false;
    RendererLayout l;
    const bool ok = hexField("screen_object_pointer", &l.screen_object_pointer) &&
                    hexField("scene_switch_byte", &l.scene_switch_byte) &&
                    hexField("display_mode_width", &l.display_mode_width) &&
                    hexField("display_mode_height", &l.display_mode_height) &&
                    hexField("display_mode_depth", &l.display_mode_depth) &&
                    hexField("scene_switch_word", &l.scene_switch_word) &&
                    hexField("d3d_screen_class", &l.d3d_screen_class) &&
                    hexField("d3d_screen_method_slot", &l.d3d_screen_method_slot) &&
                    hexField("d3d_screen_method", &l.d3d_screen_method) &&
                    hexField("client_rect_call_site_1", &l.client_rect_call_site[0]) &&
                    hexField("client_rect_call_site_2", &l.client_rect_call_site[1]) &&
                    hexField("object_class", &l.object.cls) && hexField("object_window", &l.object.window) &&
                    hexField("object_fullscreen", &l.object.fullscreen) && hexField("object_width", &l.object.width) &&
                    hexField("object_height", &l.object.height) && hexField("object_depth", &l.object.depth) &&
                    hexField("object_back_width", &l.object.back_width) &&
                    hexField("object_back_height", &l.object.back_height) && hexField("object_size", &l.object.size);
    // Every field must lie inside the range that is checked for readability.
    const std::uint32_t fields[] = {l.object.cls,   l.object.window, l.object.fullscreen, l.object.width,
                                    l.object.height, l.object.depth, l.object.back_width, l.object.back_height};
    // A field takes four bytes: with size 32, offset 28 fits (32 - 28 = 4) and 30 does not. f >
    // size is tested first because the unsigned subtraction would otherwise wrap and pass. A
    // failed parse in `ok` ends the first round.
    for (std::uint32_t f : fields) {
        if (!ok || f > l.object.size || l.object.size - f < 4) return false;
    }
    *out = l;
    return true;
}

bool scene_switch_reuses_mode(const SceneSwitchFacts& f) {
    if (!f.attached || !f.have_current || !f.have_window || !f.objects_readable) return false;
    const ScreenObject& cur = f.current;
    const ScreenObject& next = f.next;
    if (cur.cls != f.d3d_class || !f.method_slot_intact) return false;
    if (cur.window != f.game_window || cur.fullscreen != 0) return false;
    if (f.switch_byte != 0) return false;
    if (next.cls != cur.cls || next.window != f.game_window || next.fullscreen != 0) return false;
    if (f.switch_word != 0) return false;
    if (next.width != 640 || next.height != 480 || next.depth != f.mode_depth) return false;
    const bool knownMode = (f.mode_width == 800 && f.mode_height == 600) || (f.mode_width == 1024 && f.mode_height == 768);
    if (!knownMode) return false;
    if (f.client_width <= 0 || f.client_height <= 0) return false;
    if (cur.back_width != next.back_width || cur.back_height != next.back_height) return false;
    // Either match is enough. With mode 800x600 and back size 640x480, a 640x480 client passes
    // here; with back size 800x600, a 1280x960 client passes by the test below.
    const bool clientIsBack = f.client_width == next.back_width && f.client_height == next.back_height;
    const bool backIsMode = next.back_width == f.mode_width && next.back_height == f.mode_height;
    return clientIsBack || backIsMode;
}

std::uint32_t independent_render_size(bool attached, bool have_window, std::int32_t width, std::int32_t height,
                                      bool client_attached) {
    if (!attached || !have_window || !client_attached) return 0;
    if (width < 640 || width > 4096 || height < 480 || height > 4096) return 0;
    // 640x480 packs to 480 * 65536 + 640 = 31457920. The limits above keep width and height within
    // 16 bits each, and a packed size can never equal the 0 of a refusal.
    return static_cast<std::uint32_t>(height) * 65536u + static_cast<std::uint32_t>(width);
}
