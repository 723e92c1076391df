#pragma once
// The decisions `netGet` takes over a response, kept apart from WinHTTP so that they are
// tested on the host: which redirects are followed and where to, which range was asked
// and whether the answer is that range.
#include "launcher/base/text.h"

#include <cstdint>
#include <optional>

namespace launcher::updates {

// "offset-last", both decimal, last = offset + limit - 1 computed in 64 bits.
Text rangeText(std::uint64_t offset, std::uint32_t limit);

// Only a long-mode request to the web host follows 301, 302, 307 and 308; 303 would turn
// the request into another kind, and every other host answers for itself.
bool followsRedirect(bool longMode, bool fromWebHost, std::uint32_t status);

// The path (from its "/", query included) of a Location on the release-asset host, or
// nullopt for any other target: "https://" + authority + "/" must begin the Location.
std::optional<Text> assetPathOf(TextView location, TextView assetAuthority);

// A Content-Range that begins "bytes " + range + "/".
bool contentRangeMatches(TextView contentRange, TextView range);

}  // namespace launcher::updates
