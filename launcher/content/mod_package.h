#pragma once
// Signed mod packages (".r3mod"): the mod-archive rule, the envelope (384-byte RSA
// signature, then the body), the body's header and its checks, and the Balancing kind.
// Platform-free: the signature check, the clock and the fresh original program come in
// as functions, so the whole reading order compiles and is tested in the core.
#include "launcher/base/text.h"
#include "launcher/content/readers.h"

#include <cstdint>
#include <functional>
#include <string>

namespace launcher::modules {

inline constexpr std::size_t kPackageSignatureSize = 384;
inline constexpr std::size_t kMinPackageSize = 385;
inline constexpr std::size_t kMaxPackageSize = 134217728;
extern const char16_t kPackageBroken[];  // "Unpassendes oder beschädigtes Mod-Paket."

// The member "Balancing.r3mod" (balancing) or "HD.r3mod" of a mod archive: the first local
// file header, stored, no flags, no extra field, the name exactly.
Bytes archiveMember(const Bytes& archive, bool balancing);

struct PackageHeader {
    Text kind, from, to;
    std::uint32_t expiry = 0;
    std::uint32_t count = 0;
};

// What the caller knows before the package is read.
struct PackageRules {
    bool balancing = true;
    bool rebuild = false;
    Text installed;         // the record's version of the package's domain
    Text requested;         // empty: any newer version
    std::int64_t now = 0;   // Unix seconds
};

using SignatureCheck = std::function<bool(const std::string& body, const Bytes& signature)>;

// Splits and verifies the envelope and reads the header up to and including `count`,
// with the version and expiry rules. `body` receives the body; the cursor stands after
// `count`.
PackageHeader readPackageHeader(const Bytes& package, const PackageRules& rules, const SignatureCheck& verify,
                                Bytes& body, ByteCursor& cursor);

// The Balancing kind for a profile of `edition` with `mask`.
struct BalancingTarget {
    int edition = 0;
    std::uint32_t mask = 0;
    // Puts the unmodified original of the profile's edition into the game folder and
    // returns its bytes as read there (read once: these bytes are checked and patched).
    std::function<Bytes()> freshOriginal;
};

struct BalancingOutcome {
    Bytes program;            // the program for the game folder (the original when mask 0)
    bool changed = false;     // false: the original stays as it was put there
    Text programSha;
    std::uint32_t optionCount = 22;
};

// Reads `count` edition blocks from the cursor; exactly one must apply to the target.
BalancingOutcome readBalancingKind(ByteCursor& cursor, std::uint32_t count, const BalancingTarget& target);

// Envelope, header and Balancing kind, with the body consumed exactly.
struct BalancingPackage {
    PackageHeader header;
    BalancingOutcome outcome;
};
BalancingPackage readBalancingPackage(const Bytes& package, const PackageRules& rules, const SignatureCheck& verify,
                                      const BalancingTarget& target);

// The report text: U+FEFF, "Balancing " or "HD ", old version, " → ", new version, "\n",
// and the kept own files when there are any.
Text packageReport(bool balancing, TextView installed, TextView now, const std::vector<Text>& keptFiles);

}  // namespace launcher::modules
