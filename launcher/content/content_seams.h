#pragma once
// Steps of content modules that are built later, called from the modules built now. Each
// is one plain function with an empty body until its module fills it in.
#include "launcher/base/text.h"
#include "launcher/profiles/profile.h"

namespace launcher::fxp {

// The program file of a profile with FXP was replaced (a Balancing build): the FXP
// program patches go onto it again, of the record's installed FXP version, keeping the
// version, so a 1.47.1 profile stays 1.47.1.
void reapplyProgramPatches(TextView game, Profile& record, TextView version);

}  // namespace launcher::fxp
