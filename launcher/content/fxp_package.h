#pragma once
// The FXP release archive (Win32 shell): taken from the launcher's cache or downloaded,
// proved by size and digest, and its patch script unpacked; the re-apply of the FXP program
// patches after a Balancing rebuild.
#include "launcher/base/text.h"

#include <string>

namespace launcher::fxp {

// The patch script of "1.47.1" (older) or "1.50". The archive is kept in `dataFolder` as
// "FXP-" + version + ".zip"; a cached file of another size or digest is downloaded again,
// and a download that is not the release leaves no file behind (nor do the temporary files
// of a download an earlier run did not finish: they go before the next one). Every failure:
// "Der FXP-Patch passt nicht zu diesen Dateien. Das bisherige Profil bleibt erhalten."
std::string package(TextView dataFolder, bool older);

}  // namespace launcher::fxp
