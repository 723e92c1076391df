// Fuzz target of the "gl.cfg" review: any bytes as the game's renderer configuration.
// Every input ends in a review or a Failure; a review's normalised file is what the
// launcher writes back, so it must pass the same review again, safe, and normalise to
// itself (else a profile written once could never start again).
#include "launcher/app/require.h"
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
    try {
        const GlCfgReview again = reviewGlCfg(first.normalized);
        if (!again.safe || again.normalized != first.normalized) std::abort();
    } catch (const Failure&) {
        std::abort();
    }
    return 0;
}
