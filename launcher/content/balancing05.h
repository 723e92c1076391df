#pragma once
// The built-in Balancing 0.5 (build data "balancing05"): per edition the original and
// complete-build digests, sizes, appendix position and patch records; the shared
// appendix; and the builder that makes and self-checks a program from an original's
// bytes. Also the PE image checksum every Balancing build stores.
#include "launcher/base/text.h"
#include "launcher/content/readers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

struct Balancing05Patch {
    std::uint32_t option = 0;  // 0-21, or kBalancing05Always
    std::uint32_t offset = 0;
    Bytes oldBytes, newBytes;
};

struct Balancing05Edition {
    std::string id;
    Text originalSha, fullSha;
    std::size_t originalSize = 0, resultSize = 0, appendixPos = 0;
    std::vector<Balancing05Patch> patches;
};

struct Balancing05 {
    Text version;
    std::uint32_t referenceMask = 0;
    std::size_t checksumOffset = 0;
    Bytes appendix;
    std::vector<Balancing05Edition> editions;  // index = edition (0 GOG, 1 RF/CD)
    bool ok() const { return editions.size() == 2 && !appendix.empty(); }
};

inline constexpr std::uint32_t kBalancing05Options = 22;
inline constexpr std::uint32_t kBalancing05Always = 22;

// The parsed table; a damaged table gives an empty one (`ok()` false), so no program is
// built from a guess.
const Balancing05& balancing05();

// The operating system's image checksum: the file as 16-bit little-endian words (a final
// odd byte alone) with the carry folded back in, the four bytes at `checksumOffset`
// skipped, plus the file length.
std::uint32_t peImageChecksum(const Bytes& file, std::size_t checksumOffset);
void storePeImageChecksum(Bytes& file, std::size_t checksumOffset);

// The program of Balancing 0.5 for `edition` and `mask` from the bytes of an original
// (read once by the caller; these very bytes are identified and used). Returns the error
// text, empty on success with the program in `out`.
Text buildBalancing05FromBytes(const Bytes& original, int edition, std::uint32_t mask, Bytes& out);

// The options whose records are present in `program` (one of its records changes bytes
// and its new bytes are there), over the built-in records of `edition`.
std::uint32_t derivedBalancing05Mask(const Bytes& program, int edition);

}  // namespace launcher
