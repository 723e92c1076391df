#pragma once
// The game-side configuration the launcher keeps correct, over bytes and texts only: the
// renderer configuration "gl.cfg" (which library the game loads and whether it may switch
// the screen) and the shim's display file "R3HD.ini" as the launcher writes it.
#include "launcher/base/text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace launcher {

// Largest "gl.cfg" the launcher reads; anything larger is not the game's file.
inline constexpr std::size_t kMaxGlCfgBytes = 65536;

struct GlCfgReview {
    // The file can neither switch the screen itself (FullScreen outside sections) nor let
    // the renderer force it (forcefullscreen in "BEGIN D3D"): both keys are present and
    // every one of them says FALSE or 0.
    bool safe = false;
    // The normalised file: our three fixed lines, every other line in its order, each
    // D3D section opened with "forcefullscreen = FALSE", and a D3D section at the end
    // when there was none.
    std::string normalized;
};

// Reviews the bytes of an existing "gl.cfg". Throws "Unbekannte gl.cfg." above
// kMaxGlCfgBytes and "Unbekannte Kodierung der gl.cfg." for a line holding a carriage
// return (other than its last character) or a zero byte.
GlCfgReview reviewGlCfg(std::string_view bytes);

// The normalised form of an existing "gl.cfg", as it is written in the file's place.
// Throws "Unbekannte gl.cfg." when that form would be larger than kMaxGlCfgBytes (it can
// grow by the fixed lines, the D3D section and a CR for every LF): written, it would fail
// every later review and the profile could never start again.
std::string normalizedGlCfg(std::string_view bytes);

// The normalised file written when there is no "gl.cfg" at all.
std::string freshGlCfg();

// "R3HD.ini" of a fresh window-mode profile (44 bytes of 8-bit text).
inline constexpr std::string_view kWindowedDisplayIni = "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n";

// Value of key "Mode" in section "Display" for display mode 0, 1, 2 (others: windowed).
Text displayModeKey(int mode);
// The mode's name in the launcher's texts: "Fenster", "Vollbild 4:3", "Vollbild gestreckt".
Text displayModeName(int mode);
// The confirmation of the display change to `mode`.
Text displayChangeQuestion(int mode);

}  // namespace launcher
