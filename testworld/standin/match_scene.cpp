/*
 * Draws a match scene with a ticker and labels, passing ticker and text calls through a helper
 * module. ticker_of turns a kind into its text lines; play checks the renderer's functions, loads
 * the module and writes renderer addresses into its slots, which has to happen before the module
 * draws. Then play runs the frames: scene first, ticker texts in the first frame, ticker bitmap
 * and labels over it, then the flip. An empty string means success, other results name what
 * failed.
 */
#include "testworld/standin/match_scene.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace standin_match {
namespace {

using u32 = std::uint32_t;
using fn0 = u32(__cdecl*)();
using fn1 = u32(__cdecl*)(std::uintptr_t);
using fn3 = u32(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn4 = u32(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn5 = u32(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn8 = u32(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                          std::uintptr_t, std::uintptr_t, std::uintptr_t);

// Offsets in the module of the values its calls pass (the ticker bitmap's marker and the
// ticker lines' selectors).
constexpr u32 ticker_marker = 0x3E931;
// Kept as offsets because the load address is known only at run time; play adds the module's base
// when it passes one on.
constexpr u32 select_start = 0x3E786, select_score = 0x3E7B8, select_line1 = 0x3E885, select_line2 = 0x3E7DD,
              select_line2_score = 0x3E8A6, select_line3_score = 0x3E8C7, select_clear = 0x3E67D;

// The labels' selectors: the fonts of the team labels (home, away) and of the name labels.
constexpr u32 select_home = 0x406AC, select_away = 0x40783, select_name = 0x4AC5A;

// The long kind's second line: 192 characters, then more text before its terminator.
char long_line[260];

}  // namespace

// Clears t first, so an unknown kind returns false with empty lines. Letters outside ASCII are
// single bytes written as hex escapes; such an escape swallows following hex digits, so a letter
// from a to f right after one would need a split literal.
bool ticker_of(const std::string& kind, Ticker& t) {
    t = Ticker{};
    if (kind == "goal") {
        t.line[0] = "Tor f\xFCr Bayern M\xFCnchen";
        t.line[1] = "Elber (23.)";
        t.line[2] = "1:0";
    } else if (kind == "yellow") {
        t.line[0] = "Gelbe Karte f\xFCr Effenberg";
        t.line[1] = "Foulspiel im Mittelfeld";
    } else if (kind == "red") {
        t.line[0] = "Gelb-rote Karte f\xFCr Kohler";
    } else if (kind == "event") {
        t.line[0] = "Ecke f\xFCr Dortmund";
    } else if (kind == "score") {
        t.line[0] = "Bundesliga, 12. Spieltag";
        t.line[1] = "Bayern";
        t.line[2] = "2:1";
        t.line[3] = "Dortmund";
        t.score = true;
    } else if (kind == "long") {
        // Only the first line is set here; play builds the over-long second one itself, because
        // its length is the point.
        t.line[0] = "Freisto\xDF f\xFCr Schalke";
    } else {
        return false;
    }
    return true;
}

std::string play(const standin_scene::renderer_calls& r, const std::string& module_path, const std::string& kind,
                 unsigned frames, void (*note)(const std::string&, const std::string&)) {
    Ticker t;
    // An unknown kind ends here, before the module is loaded or its slots are changed.
    if (!ticker_of(kind, t)) return "match kind " + kind;
    static const char* const needed[] = {"sgl_Begin3D", "sgl_Finish3D", "sgl_DrawScene", "sgl_SetRenderDest",
                                         "sgl_StrLen", "sgl_SetConstantColor",
                                         "sgl_FillSolidRect", "sgl_LoadMemoryTexture", "sgl_Set2dClippingMode",
                                         "sgl_SetClipRect_4i", "sgl_DrawBitmapRect", "sgl_DrawText",
                                         "sgl_StretchBitmapRect", "sgl_Flip", nullptr};
    for (const char* const* n = needed; *n; ++n)
        if (!r.find(*n)) return std::string("missing ") + *n;
    HMODULE sim = GetModuleHandleA("activesim.dll");
    // Reached only if the module is not in the process yet; a copy already loaded is used as it
    // is.
    if (!sim) sim = LoadLibraryA(module_path.c_str());
    if (!sim) return "activesim.dll not loaded";
    auto* slots = reinterpret_cast<u32*>(reinterpret_cast<void*>(GetProcAddress(sim, "sim_slots")));
    auto bitmap = reinterpret_cast<fn8>(reinterpret_cast<void*>(GetProcAddress(sim, "sim_ticker_bitmap")));
    auto text = reinterpret_cast<fn4>(reinterpret_cast<void*>(GetProcAddress(sim, "sim_text")));
    if (!slots || !bitmap || !text) return "activesim.dll without its exports";
    // The module calls the renderer through its own slots, as the game's library calls its
    // imports.
    slots[0] = static_cast<u32>(reinterpret_cast<std::uintptr_t>(r.find("sgl_DrawBitmapRect")));
    // The slots' order is fixed: bitmap, text, stretched bitmap. An address is stored as 32 bits,
    // so it must fit in them.
    slots[1] = static_cast<u32>(reinterpret_cast<std::uintptr_t>(r.find("sgl_DrawText")));
    slots[2] = static_cast<u32>(reinterpret_cast<std::uintptr_t>(r.find("sgl_StretchBitmapRect")));
    // A module handle is its load address, so base + offset is an address inside it: 0x10000000 +
    // 0x3E786 gives 0x1003E786.
    const u32 base = static_cast<u32>(reinterpret_cast<std::uintptr_t>(sim));
    note("activesim", "base=" + std::to_string(base));

    std::vector<u32> pixels(512 * 128, ticker_color);
    // Row 0 is pixels[x] and row 1 is pixels[512 + x], so the light edge is two rows high.
    for (int x = 0; x < 512; ++x) pixels[x] = pixels[512 + x] = 0xFFE0E0E0u;  // a light top edge
    const u32 ticker = reinterpret_cast<fn3>(r.find("sgl_LoadMemoryTexture"))(reinterpret_cast<std::uintptr_t>(pixels.data()), 512, 128);
    if (!ticker) return "ticker texture";

    // The ticker's texts, in the first frame after its scene (as the module draws them when
    // the ticker changes): cleared, started, its lines.
    auto texts = [&] {
        // The texts share one position; what tells them apart for the module is the selector.
        auto line = [&](const char* s, u32 selector) {
            text(ticker_x + 8, ticker_y + 8, reinterpret_cast<std::uintptr_t>(s), base + selector);
        };
        line("", select_clear);
        line(t.line[0].c_str(), select_start);
        if (t.score) {
            line(t.line[1].c_str(), select_score);
            line(t.line[2].c_str(), select_line2_score);
            line(t.line[3].c_str(), select_line3_score);
        } else {
            // Empty lines are not sent, so the kind "red" makes two calls in all: the clear and
            // its first line.
            if (!t.line[1].empty()) line(t.line[1].c_str(), select_line1);
            if (!t.line[2].empty()) line(t.line[2].c_str(), select_line2);
        }
        if (kind == "long") {
            std::memset(long_line, 'x', 192);
            // 19 characters and the NUL make 20 bytes, so the text is 211 characters long and ends
            // within long_line's 260 bytes.
            std::memcpy(long_line + 192, " und noch mehr Text", 20);
            line(long_line, select_line1);
        }
    };
    auto fill = reinterpret_cast<fn5>(r.find("sgl_FillSolidRect"));
    unsigned shown = 0;
    for (unsigned f = 0; f < frames; ++f) {
        reinterpret_cast<fn1>(r.find("sgl_SetRenderDest"))(0);
        reinterpret_cast<fn0>(r.find("sgl_Begin3D"))();
        // The scene: the pitch, then the 3D drawing the 2D mirror never sees.
        fill(0, 0, 640, 480, pitch_color);
        // The light strip starts at row 200, 201, 202, 203 and then 200 again, so neighbouring
        // frames differ.
        fill(0, 200 + (f % 4), 640, 3, 0xFFE8F0E8u);
        reinterpret_cast<fn0>(r.find("sgl_DrawScene"))();
        reinterpret_cast<fn0>(r.find("sgl_Finish3D"))();
        if (f == 0) texts();
        reinterpret_cast<fn4>(r.find("sgl_SetClipRect_4i"))(0, 0, 640, 480);
        reinterpret_cast<fn1>(r.find("sgl_Set2dClippingMode"))(1);
        const u32 drawn = bitmap(ticker, ticker_x, ticker_y, 0, 0, 0, 0, base + ticker_marker);
        // Clipping is switched off before the result is tested, so a failed bitmap does not leave
        // it on.
        reinterpret_cast<fn1>(r.find("sgl_Set2dClippingMode"))(0);
        if (drawn != 1) return "ticker bitmap";
        // Over the scene: the team labels in the top corners, then the players' names centred
        // over them (two of them at nearly one spot, one just above the ticker).
        auto strlen_of = reinterpret_cast<fn1>(r.find("sgl_StrLen"));
        auto color = reinterpret_cast<fn1>(r.find("sgl_SetConstantColor"));
        auto label = [&](const char* s, int x, int y, u32 selector) {
            text(static_cast<std::uintptr_t>(x), static_cast<std::uintptr_t>(y), reinterpret_cast<std::uintptr_t>(s),
                 base + selector);
        };
        color(team_color);
        for (const Label& l : team_labels) {
            // The width is needed for right-hand labels, whose x counts from the right edge: x 10
            // and width 80 start at 640 - 10 - 80 = 550.
            const int w = static_cast<int>(strlen_of(reinterpret_cast<std::uintptr_t>(l.text)));
            label(l.text, l.right ? 640 - l.x - w : l.x, l.y, l.right ? select_away : select_home);
        }
        color(name_color);
        for (const Label& l : name_labels) {
            const int w = static_cast<int>(strlen_of(reinterpret_cast<std::uintptr_t>(l.text)));
            // Half the width goes to the left of l.x, rounded down: x 320 and width 75 start at
            // 283.
            label(l.text, l.x - w / 2, l.y, select_name);
        }
        // A failed flip does not stop the run; it shows in the count, as in 59/60, and makes the
        // result "match present".
        shown += reinterpret_cast<fn0>(r.find("sgl_Flip"))() == 1 ? 1 : 0;
        standin_scene::run_messages(16);
    }
    note("match", kind + " frames=" + std::to_string(shown) + "/" + std::to_string(frames));
    // With frames 0 the loop is skipped and 0 equals 0, so the run counts as a success.
    return shown == frames ? std::string() : "match present";
}

}  // namespace standin_match
