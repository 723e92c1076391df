// The path rules against the real file system: the Win32 file seam is the probe.
#include "launcher/install/path_safety.h"

#include "launcher/profiles/file_seam.h"

namespace launcher {

void checkSafePath(TextView path) { checkSafePath(realFileSeam(), path); }

}  // namespace launcher
