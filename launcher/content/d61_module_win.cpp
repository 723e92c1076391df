#include "launcher/content/d61_module.h"

#include "launcher/base/require.h"

namespace launcher {

Bytes openModulePackage(const Bytes&) { fail(d61::kNotAvailable); }

}  // namespace launcher
