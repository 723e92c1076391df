#pragma once
// The HD check: what the shim's detail log "Spiel\r3hd.log" of the last game run says about
// the HD output (start-up, the DirectDraw surface of the presented frames, the five game
// fonts), and the report the window shows for it. Only reads; platform-free.
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace launcher {

// Largest log the check reads (the shim stops writing at 2 MiB; CR LF line ends and a
// margin on top). Anything larger is not a log of ours.
inline constexpr std::uint64_t kMaxHdLogBytes = 3145728;

// The five game fonts whose replacement the check confirms, in this order.
inline constexpr std::size_t kHdCheckFonts = 5;

struct HdLogFindings {
    bool startup = false;           // " startup; attach=1 " of the shim's start line
    std::uint32_t fonts = 0;        // bit i: font i of the five confirmed by a "font-hit"
    bool fontProblem = false;       // a font line that reports a failure
    std::uint32_t surfaces = 0;     // presented HD frames with their surface figures
    std::uint32_t width = 0;        // the last of them
    std::uint32_t height = 0;
    std::uint32_t smallSurfaces = 0;
    std::size_t confirmedFonts() const;
};

// One evaluation of the log's bytes, line by line (LF-separated; a CR before the LF, as
// the shim's text stream writes it, belongs to the line end).
HdLogFindings evaluateHdLog(std::string_view log);

// The report for profile `name`. `displayReady`: the game configuration is that of the
// borderless HD full screen. `log`: the findings of the last run's log, none without one.
Text hdCheckText(TextView name, bool displayReady, const std::optional<HdLogFindings>& log);

// The findings of the profile's "Spiel\r3hd.log" read through `files`, none when there is
// no log. Throws "Unerwartetes HD-Protokoll." for a log that is larger than kMaxHdLogBytes,
// a folder or a link, and "HD-Protokoll nicht lesbar." when reading it fails.
std::optional<HdLogFindings> readHdLog(FileSeam& files, const Profile& p);

}  // namespace launcher
