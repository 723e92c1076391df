/*
 * Decides whether a profile may be the starting point of D6.1 and whether a picked file is byte
 * for byte the expected input. The profile check looks only at the record and throws at the first
 * rule that fails. The file checks take a size and digest from the build data, pass the file piece
 * by piece through a counter and a hash, and compare both only once the read has ended well.
 */
#include "launcher/content/d61_source.h"

#include "builddata/build_data.h"
#include "launcher/base/require.h"
#include "launcher/content/readers.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"

#include <charconv>

namespace launcher {
namespace d61 {

InputFact inputFact(std::string_view key) {
    InputFact f;
    const std::optional<std::string_view> size = build_data::value("d61", key, 1);
    const std::optional<std::string_view> digest = build_data::value("d61", key, 2);
    // Without a readable size the function returns before the digest is stored, and matches()
    // refuses an empty digest, so an incomplete row admits no file.
    if (!size) return f;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(size->data(), size->data() + size->size(), n);
    // from_chars stops at the first character that is no digit, so "12a" parses as 12 but ends
    // early and is refused here.
    if (ec != std::errc() || end != size->data() + size->size()) return f;
    f.size = n;
    if (digest && digest->size() == 64) f.sha256 = std::string(*digest);
    return f;
}

InputProof::InputProof(InputFact fact) : fact_(std::move(fact)) {}

void InputProof::update(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;  // a seam may hand over an empty piece, with no buffer behind it
    seen_ += size;
    hash_.update(data, size);
}

bool InputProof::matches() {
    // Finishing the hash ends it, which is why matches() may run only once. The digests are
    // compared as text, so their letter case must agree too.
    const std::string digest = hexOf(hash_.finish());
    return !fact_.sha256.empty() && seen_ == fact_.size && digest == fact_.sha256;
}

}  // namespace d61

void checkD61Source(const Profile& p) { checkD61Source(p, referenceDigest(kRefD61Exe)); }

// An empty r1 switches the digest comparison off and leaves the two flags to decide.
void checkD61Source(const Profile& p, TextView r1) {
    require(p.edition == 0, u"D6.1 ist nur für die deutsche GOG-Version 1.40 geprüft.");
    // A profile already carrying D6.1 (flagged, or by its program's digest) or workshop
    // files is no known starting point: D6.1's program records assume the plain program.
    require(!p.workshop && !p.d61 && (r1.empty() || p.exeDigest != r1),
            u"Bitte ein normales Ausgangsprofil auswählen. D6.1 bekommt eine eigene Kopie.");
    require(p.fxpFlags == 0 || (p.fxpVersion == u"1.50" && validFxpFlags(p.fxpFlags, p.fxpVersion)),
            u"Bitte FXP vor dem Kombinieren auf 1.50 aktualisieren.");
    // A mask of 0 passes whatever version the record names. Otherwise version and option count
    // must belong together: "0.5" with 24 options is refused.
    const bool balancingKnown = p.balancingMask == 0 || (p.balancingVersion == u"0.5" && p.balancingCount == 22) ||
                                (p.balancingVersion == u"0.5.1" && p.balancingCount == 24);
    require(balancingKnown, u"Ungeprüfte Balancing-Version.");
}

namespace {

void proveInput(FileSeam& files, TextView path, const d61::InputFact& fact, const char16_t* message) {
    d61::InputProof proof(fact);
    // The limit refuses a larger file before anything of it is read.
    const ReadStatus status = files.readFile(path, fact.size, [&](std::string_view piece) {
        proof.update(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    });
    // The status is tested first, so a read that failed or was cut short never reaches the digest
    // comparison.
    require(status == ReadStatus::ok && proof.matches(), message);
}

}  // namespace

void checkRawArchive(FileSeam& files, TextView path) { checkRawArchive(files, path, d61::inputFact("raw_archive")); }

void checkBannerProgram(FileSeam& files, TextView path) {
    checkBannerProgram(files, path, d61::inputFact("banner_program"));
}

void checkRawArchive(FileSeam& files, TextView path, const d61::InputFact& fact) {
    proveInput(files, path, fact, d61::kRawArchiveMismatch);
}

void checkBannerProgram(FileSeam& files, TextView path, const d61::InputFact& fact) {
    proveInput(files, path, fact, d61::kBannerProgramMismatch);
}

}  // namespace launcher
