#pragma once
// The font test: a profile at HD 1.0.28 receives the launcher's newest shim build
// (HD 1.0.28.1, resource 9002), so that the user can compare the fonts of both builds.
// Platform-free: the game folder is reached through the file seam, the resource through
// the caller.
#include "launcher/content/readers.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"

#include <functional>
#include <optional>
#include <string_view>

namespace launcher {

inline constexpr std::string_view kRefHd1028 = "hd_1.0.28";
inline constexpr std::string_view kRefHd10281 = "hd_1.0.28.1";
inline constexpr int kFontTestResource = 9002;
inline constexpr char16_t kFontTestDone[] =
    u"HD 1.0.28.1 ist aktiv. Bitte die Schrift im Fenster und im Vollbild vergleichen.";

// Whether the record is at HD 1.0.28 with the 1.0.28 shim (what the font test needs).
bool fontTestApplies(const Profile& record);

// Puts resource 9002 into `game` as "D3D_Dll.dll" and records HD 1.0.28.1 with its
// digest. "Der Schrift-Test benötigt HD 1.0.28." for a record elsewhere.
void fontTest(FileSeam& files, Profile& record, TextView game,
              const std::function<std::optional<Bytes>(int id)>& resource);

}  // namespace launcher
