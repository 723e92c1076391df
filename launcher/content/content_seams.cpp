// Stand-ins for the content modules that are not built yet; see content_seams.h. Each
// stands for one function of its module: building the module deletes its stand-in here
// and nothing else.
#include "launcher/content/content_seams.h"

namespace launcher::fxp {

// FXP: puts the program patches of the record's FXP version onto a replaced program file.
void reapplyProgramPatches(TextView, Profile&, TextView) {}

}  // namespace launcher::fxp
