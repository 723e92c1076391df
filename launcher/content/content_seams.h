#pragma once
// Steps of content modules called from other content modules, declared here so that the
// callers need not include the module that fills them in.
#include "launcher/base/text.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

namespace launcher::fxp {

// The program file of a profile with FXP was replaced (a Balancing build): the FXP
// program patches go onto it again, of the record's installed FXP version, keeping the
// version, so a 1.47.1 profile stays 1.47.1 (fxp_package_win.cpp).
void reapplyProgramPatches(const ProfileSpace& space, TextView game, Profile& record);

}  // namespace launcher::fxp
