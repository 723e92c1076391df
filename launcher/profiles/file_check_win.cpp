// The profile file check on the real file system, for the shell's own steps.
#include "launcher/profiles/file_check.h"

#include "launcher/profiles/file_seam.h"

namespace launcher {

void checkProfileFiles(const Profile& p) { checkProfileFiles(realFileSeam(), p); }

}  // namespace launcher
