// Fuzz target of the package reader: the input is a mod archive or a package; the
// signature check is stubbed to "valid" so the body rules are reached, and the fresh
// original is a small program that never has the digest a block names, so the block
// that applies stops at its digest check while the other is read for form.
#include "launcher/base/require.h"
#include "launcher/content/mod_package.h"

#include <cstdlib>

using namespace launcher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    for (bool balancing : {true, false}) {
        try {
            const Bytes member = modules::archiveMember(input, balancing);
            if (member.size() < modules::kMinPackageSize || member.size() > size) std::abort();
        } catch (const Failure&) {
        }
    }
    for (std::uint32_t mask : {0u, 0x3FFFFFu}) {
        for (bool rebuild : {false, true}) {
            modules::PackageRules rules{true, rebuild, rebuild ? u"0.6" : u"0.5", u"", 1767225600};
            modules::BalancingTarget target{0, mask, [] { return Bytes(4096, 0x4D); }};
            try {
                auto got = modules::readBalancingPackage(input, rules, [](const std::string& body, const Bytes& sig) {
                    if (sig.size() != modules::kPackageSignatureSize || body.empty()) std::abort();
                    return true;
                }, target);
                if (got.outcome.programSha.size() != 64) std::abort();
            } catch (const Failure&) {
            }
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
