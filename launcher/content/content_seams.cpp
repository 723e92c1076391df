// Stand-ins for the content modules that are not built yet; see content_seams.h. Each
// stands for one function of its module: building the module deletes its stand-in here
// and nothing else. (None are left: the FXP re-apply lives in fxp_package_win.cpp.)
#include "launcher/content/content_seams.h"
