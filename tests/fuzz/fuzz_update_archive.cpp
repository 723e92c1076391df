// Fuzz target of the update archive's layout: any bytes as "Launcher.zip". Every input ends
// in the program's place or a Failure; the place lies inside the archive and begins "MZ".
#include "launcher/base/require.h"
#include "launcher/updates/self_update_rules.h"

#include <cstdlib>

using namespace launcher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const updates::ArchiveProgram p = updates::locateArchiveProgram(data, size);
        if (p.size < updates::kMinProgramBytes || p.size > updates::kMaxProgramBytes) std::abort();
        if (p.offset > size || size - p.offset < p.size) std::abort();
        if (data[p.offset] != 'M' || data[p.offset + 1] != 'Z') std::abort();
    } catch (const Failure&) {
    }
    return 0;
}
