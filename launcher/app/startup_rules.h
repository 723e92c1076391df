#pragma once
// The platform-free decisions of the launcher's start: which mode the command line asks
// for, where the window goes, what Escape and Enter send.
#include "launcher/base/text.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace launcher {

// The command line without the program name and the one blank that separates them.
// Only that one blank is dropped: a tail that begins with another blank is not a request.
Text commandLineTail(TextView commandLine);

struct StartRequest {
    enum class Kind { Plain, Apply, Ready } kind = Kind::Plain;
    Text argument;  // the text after "--apply " / "--ready " (read with parseNumber when used)
};
// "--apply " and "--ready " count only at position 0; anything else is a plain start.
StartRequest readStartRequest(TextView tail);

// Step 2 of the start: the module path must fit MAX_PATH with its terminating zero.
// Throws "Bitte das Setup in einem kürzeren Pfad starten.".
void requireModulePathLength(std::size_t length);

inline constexpr int kClientWidth = 880;
inline constexpr int kClientHeight = 622;
inline constexpr std::uint32_t kWindowStyle = 0x02CA0000;  // caption, system menu, minimise box, clip children
// Hover tracking, busy-view animation and the game watch share one timer.
inline constexpr unsigned kTimerId = 1;
inline constexpr unsigned kTimerMs = 125;

struct Point {
    int x = 0, y = 0;
};
// Centred horizontally (never left of 0) and vertically, lifted by 15 pixels when there is room.
Point windowPosition(int screenWidth, int screenHeight);

Text windowTitle(bool launcherMode);

// Command sent for a key press seen by the message loop, given the control id of the
// window with the keyboard focus: Escape sends 10; Enter sends 11 from the window itself
// or a text field (ids 0, 18, 19), else the focused control's own id.
std::optional<int> keyCommand(unsigned virtualKey, int focusId);

inline constexpr int kCommandBack = 10;
inline constexpr int kCommandPrimary = 11;
inline constexpr int kViewSetup = 0;
inline constexpr int kViewProfiles = 1;
inline constexpr int kViewBusy = 5;

}  // namespace launcher
