// Fuzz target of the package reader: the input is a mod archive or a package; the
// signature check is stubbed to "valid" so the body rules are reached. The fresh original
// is the test world's program of the target's edition, the one whose digest the built-in
// Balancing names, so a block for it goes on to its patch records, the appendix and the
// checksum of the result; with any other original it stops at the digest check.
#include "launcher/base/require.h"
#include "launcher/content/mod_package.h"
#include "testworld/gen/world.h"

#include <cstdlib>

using namespace launcher;

namespace {
const Bytes& original(int edition) {
    static const testworld::World world = testworld::buildWorld(testworld::Options{});
    return *world.parts.at(edition == 0 ? "exe-gog" : "exe-cd");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    for (bool balancing : {true, false}) {
        try {
            const Bytes member = modules::archiveMember(input, balancing);
            if (member.size() < modules::kMinPackageSize || member.size() > size) std::abort();
        } catch (const Failure&) {
        }
    }
    // A block that applies patches and hashes a whole program, so one mask per input, picked
    // by the first signature byte (which the stubbed check ignores): none, all options or
    // some (a rebuild), for both editions.
    const std::uint32_t masks[3] = {0u, 0x3FFFFFu, 0x15u};
    const std::uint32_t mask = masks[size ? data[0] % 3 : 0];
    for (int edition : {0, 1}) {
        const bool rebuild = mask == 0x15u;
        modules::PackageRules rules{true, rebuild, rebuild ? u"0.6" : u"0.5", u"", 1767225600};
        modules::BalancingTarget target{edition, mask, [edition] { return original(edition); }};
        try {
            auto got = modules::readBalancingPackage(input, rules, [](const std::string& body, const Bytes& sig) {
                if (sig.size() != modules::kPackageSignatureSize || body.empty()) std::abort();
                return true;
            }, target);
            if (got.outcome.programSha.size() != 64) std::abort();
            if (mask == 0 && (got.outcome.changed || got.outcome.program != original(edition))) std::abort();
            if (mask != 0 && got.outcome.program.size() < original(edition).size()) std::abort();
        } catch (const Failure&) {
        }
    }
    modules::PackageRules hd{false, false, u"1.0.20", u"", 1767225600};
    try {
        Bytes body;
        ByteCursor cursor;
        modules::readPackageHeader(input, hd, [](const std::string&, const Bytes&) { return true; }, body, cursor);
        if (cursor.pos > body.size()) std::abort();
    } catch (const Failure&) {
    }
    return 0;
}
