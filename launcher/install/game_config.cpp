/*
 * Rewrites the renderer configuration line by line and judges, in the same pass, whether the input
 * already kept the game out of full screen. reviewGlCfg starts its output with the fixed lines,
 * tracks the section each line is in, drops the settings it replaces and copies the rest.
 * normalizedGlCfg puts a size limit on the result, and freshGlCfg joins the same constants for a
 * missing file. The remaining functions turn a display mode number into its ini value, its German
 * name and the confirmation text.
 */
#include "launcher/install/game_config.h"

#include "launcher/base/require.h"

#include <algorithm>

namespace launcher {
namespace {

constexpr std::string_view kFixedLines = "DLL = d3d_dll.dll\r\nColorDepth = 32\r\nFullScreen = FALSE\r\n";
// Written straight after each BEGIN D3D line; the section's own forcefullscreen lines are dropped,
// so no duplicate remains.
constexpr std::string_view kForceLine = "forcefullscreen = FALSE\r\n";
constexpr std::string_view kD3DBlock = "BEGIN D3D\r\nforcefullscreen = FALSE\r\nEND\r\n";

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The game compares its keys without regard to ASCII letter case.
bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

// Cuts the next word (blank- or tab-separated) off the front of `s`.
std::string_view nextWord(std::string_view& s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    std::size_t end = 0;
    while (end < s.size() && !blank(s[end])) ++end;
    // Empty or all-blank input gives an empty word, which matches none of the keywords.
    std::string_view word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

}  // namespace

GlCfgReview reviewGlCfg(std::string_view bytes) {
    require(bytes.size() <= kMaxGlCfgBytes, u"Unbekannte gl.cfg.");
    GlCfgReview r;
    std::string out(kFixedLines);
    // END clears both section flags, so sections do not nest: after an inner END the following
    // lines count as top level.
    bool inSection = false, inD3D = false, sawD3D = false;
    bool fullScreenSeen = false, forceSeen = false, nonFalseSeen = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t lf = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
        // A last line without a line feed is still handled, and a final line feed adds no empty
        // line.
        at = lf == std::string_view::npos ? bytes.size() : lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        require(line.find('\r') == std::string_view::npos && line.find('\0') == std::string_view::npos,
                u"Unbekannte Kodierung der gl.cfg.");

        std::string_view rest = line;
        const std::string_view first = nextWord(rest);
        if (same(first, "BEGIN")) {
            if (same(nextWord(rest), "D3D")) {
                out.append(line).append("\r\n").append(kForceLine);
                inSection = inD3D = sawD3D = true;
                continue;
            }
            inSection = true;
            inD3D = false;
        } else if (same(first, "END")) {
            inSection = inD3D = false;
        }

        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            out.append(line).append("\r\n");
            continue;
        }
        const std::string_view key = trim(line.substr(0, eq));
        const bool fullScreen = !inSection && same(key, "FullScreen");
        const bool force = inD3D && same(key, "forcefullscreen");
        if (fullScreen || force) {
            (fullScreen ? fullScreenSeen : forceSeen) = true;
            std::string_view value = line.substr(eq + 1);
            const std::string_view word = nextWord(value);
            // The whole first word is compared: "FullScreen = 0" passes, while "FullScreen = 00"
            // or an empty value counts as not false.
            if (!same(word, "FALSE") && word != "0") nonFalseSeen = true;
        }
        // DLL, ColorDepth and FullScreen are replaced outside sections; the same keys inside a
        // section are copied unchanged.
        const bool dropped = force || (!inSection && (fullScreen || same(key, "DLL") || same(key, "ColorDepth")));
        if (!dropped) out.append(line).append("\r\n");
    }
    if (!sawD3D) out.append(kD3DBlock);
    // A missing key fails the verdict, and so does a single bad duplicate, whatever the other
    // lines say.
    r.safe = fullScreenSeen && forceSeen && !nonFalseSeen;
    r.normalized = std::move(out);
    return r;
}

std::string normalizedGlCfg(std::string_view bytes) {
    GlCfgReview review = reviewGlCfg(bytes);
    require(review.normalized.size() <= kMaxGlCfgBytes, u"Unbekannte gl.cfg.");
    return std::move(review.normalized);
}

std::string freshGlCfg() { return std::string(kFixedLines) + std::string(kD3DBlock); }

Text displayModeKey(int mode) {
    return mode == 1 ? u"fullscreen_4_3" : mode == 2 ? u"fullscreen_stretched" : u"windowed";
}

Text displayModeName(int mode) {
    return mode == 1 ? u"Vollbild 4:3" : mode == 2 ? u"Vollbild gestreckt" : u"Fenster";
}

Text displayChangeQuestion(int mode) {
    return u"Anzeige für dieses Profil auf „" + displayModeName(mode) +
           u"“ ändern? Alle übrigen Einstellungen bleiben erhalten.";
}

}  // namespace launcher
