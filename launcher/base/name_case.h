#pragma once
// The one rule by which the launcher compares names ignoring letter case: the rule Windows
// applies to file names and CompareStringOrdinal with bIgnoreCase, so that two names the
// file system takes for one are one name to the launcher too, in either build. Each UTF-16
// code unit is replaced by its simple upper-case mapping; nothing depends on a locale,
// nothing expands ("ß" stays "ß"), surrogates stay as they are.
#include "launcher/base/text.h"

namespace launcher {

char16_t upperCaseUnit(char16_t c);

// The comparison key of a name: equal keys, equal names.
Text foldedName(TextView name);

bool sameNameIgnoringCase(TextView a, TextView b);

}  // namespace launcher
