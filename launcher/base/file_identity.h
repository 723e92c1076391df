#pragma once
// Whether two paths name the same file: the launcher mode is decided by this, not by
// comparing path texts, which differ for hard links, letter case and short names.
#include "launcher/base/text.h"

namespace launcher {

// True when both files can be opened and share volume serial number and file index.
bool sameFile(TextView a, TextView b);

}  // namespace launcher
