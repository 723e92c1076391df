/*
 * Supplies the package check with updates::verifySignature and the system clock, read in whole
 * seconds.
 */
#include "launcher/content/d61_module.h"

#include "launcher/updates/signature.h"

#include <ctime>

namespace launcher {

Bytes openModulePackage(const Bytes& archive) {
    return openModulePackage(archive, updates::verifySignature, static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace launcher
