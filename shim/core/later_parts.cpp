// Stand-ins for the subsystems that are not built yet; see later_parts.h. Each stands for
// one function of its subsystem: building the subsystem deletes its stand-ins here and
// nothing else.
#include "shim/core/later_parts.h"

