// Stand-ins for the subsystems the intercepted calls hand on to; see hook_seams.h. They
// keep the game's own behaviour: no overrides, no overlay, no navigation. Each stands for
// one function of its subsystem: building the subsystem deletes its stand-ins here and
// nothing else.
#include "shim/core/hook_seams.h"

