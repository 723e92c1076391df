// Fuzz target of the "gl.cfg" review: any bytes as the game's renderer configuration.
// Every input ends in a review or a Failure. Only a normalised form within the size limit
// may be written back (a longer one could never be read again), and that one must pass the
// same review again, safe, and normalise to itself, or the profile could never start again.
#include "launcher/base/require.h"
#include "launcher/install/game_config.h"

#include <cstdlib>
#include <string_view>

using namespace launcher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    GlCfgReview first;
    try {
        first = reviewGlCfg(bytes);
    } catch (const Failure&) {
        return 0;
    }
    if (size > kMaxGlCfgBytes) std::abort();
    if (first.normalized.size() > kMaxGlCfgBytes) return 0;
    try {
        const GlCfgReview again = reviewGlCfg(first.normalized);
        if (!again.safe || again.normalized != first.normalized) std::abort();
    } catch (const Failure&) {
        std::abort();
    }
    return 0;
}
