/*
 * Defines the program patch step as a call without effect.
 */
#include "launcher/content/content_seams.h"

namespace launcher::fxp {

void reapplyProgramPatches(TextView, Profile&, TextView) {}

}  // namespace launcher::fxp
