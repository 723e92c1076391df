/*
 * Takes a mod package out of its archive, checks its signature and header, and builds the patched
 * Balancing program in memory. readPackageHeader must run first: it fills the body and leaves the
 * cursor behind the count, where the reader for the package's kind goes on. readBalancingKind
 * reads two blocks, one per original program, and applies the one whose digest matches the
 * target's edition. No file is written here; the caller receives the program, its digest and
 * whether it changed.
 */
#include "launcher/content/mod_package.h"

#include "launcher/base/numbers.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/balancing_options.h"
#include "launcher/content/balancing05.h"
#include "launcher/content/zip_member.h"

#include <cstring>

namespace launcher::modules {

const char16_t kPackageBroken[] = u"Unpassendes oder beschädigtes Mod-Paket.";

namespace {

const Text kVersionRule = u"Paket passt nicht zur installierten oder angeforderten Version.";

// The cursor's own failures name a field; a package names itself.
std::uint32_t u32(ByteCursor& c) {
    require(c.remaining() >= 4, kPackageBroken);
    return readU32(c);
}
Text str(ByteCursor& c) {
    try {
        return readString(c);
    } catch (const Failure&) {
        fail(kPackageBroken);
    }
}
// The length is checked against the limit and the bytes left before readBytes is asked for them.
Bytes blob(ByteCursor& c, std::size_t maxLength) {
    const std::uint32_t n = u32(c);
    require(n <= maxLength && n <= c.remaining(), kPackageBroken);
    return readBytes(c, n);
}
// parseVersion serves only as a test of the form. The text is returned as it stands, so the
// equality checks on versions in readPackageHeader compare text.
Text version(ByteCursor& c) {
    Text v = str(c);
    try {
        parseVersion(v);
    } catch (const Failure&) {
        fail(kPackageBroken);
    }
    return v;
}

Text ascii(const std::string& s) { return Text(s.begin(), s.end()); }
Text shaOf(const Bytes& b) { return ascii(sha256Hex(b.data(), b.size())); }

struct Patch {
    // Options count from 0. A patch whose option equals the block's option count belongs to no
    // single option and is applied whenever the mask is not 0.
    std::uint32_t option, offset;
    Bytes oldBytes, newBytes;
};

}  // namespace

Bytes archiveMember(const Bytes& archive, bool balancing) {
    const ZipMemberRule rule{balancing ? "Balancing.r3mod" : "HD.r3mod", kMinPackageSize, kMaxPackageSize};
    return storedZipMember(archive.data(), archive.size(), rule, kPackageBroken);
}

PackageHeader readPackageHeader(const Bytes& package, const PackageRules& rules, const SignatureCheck& verify,
                                Bytes& body, ByteCursor& cursor) {
    // A package of the signature alone carries nothing to verify: refused before the key
    // is ever used.
    require(package.size() >= kMinPackageSize && package.size() <= kMaxPackageSize, kPackageBroken);
    const Bytes signature(package.begin(), package.begin() + kPackageSignatureSize);
    body.assign(package.begin() + kPackageSignatureSize, package.end());
    // The signature covers everything behind it, including versions and expiry, and is checked
    // before one field of the body is read.
    require(verify(std::string(body.begin(), body.end()), signature), u"Signatur ungültig");

    cursor = ByteCursor(body);
    require(cursor.remaining() >= 6 && std::memcmp(body.data(), "R3MOD1", 6) == 0, kPackageBroken);
    cursor.pos = 6;
    PackageHeader h;
    h.kind = str(cursor);
    if (rules.balancing)
        require(h.kind == u"balancing", kPackageBroken);
    else
        require(h.kind == u"hd" || h.kind == u"hd-index", kPackageBroken);
    h.from = version(cursor);
    h.to = version(cursor);
    // An "hd" package holds changes against one version and must start at the installed one; an
    // "hd-index" carries "0.0" instead, since its entries list the digests they may replace.
    if (!rules.balancing) {
        if (h.kind == u"hd") require(h.from == rules.installed, kVersionRule);
        if (h.kind == u"hd-index") require(h.from == u"0.0", kVersionRule);
    }
    // A rebuild takes only the version already installed and ignores the expiry, so a kept package
    // stays usable; an update must be newer and, if a version was requested, exactly that one.
    if (rules.rebuild) {
        require(h.to == rules.installed, kVersionRule);
    } else {
        require(versionNewer(h.to, rules.installed), kVersionRule);
        require(rules.requested.empty() || h.to == rules.requested, kVersionRule);
    }
    h.expiry = u32(cursor);
    if (!rules.rebuild) require(rules.now < static_cast<std::int64_t>(h.expiry), u"Update abgelaufen");
    h.count = u32(cursor);
    return h;
}

// Both blocks are read and checked in full even though one is applied, because the cursor has to
// pass the first to reach the second.
BalancingOutcome readBalancingKind(ByteCursor& c, std::uint32_t count, const BalancingTarget& target) {
    require(count == 2, kPackageBroken);
    const Balancing05& builtIn = balancing05();
    require(target.edition >= 0 && static_cast<std::size_t>(target.edition) < builtIn.editions.size(), kPackageBroken);
    const Text& ownOriginal = builtIn.editions[target.edition].originalSha;
    const auto& table = balancingOptions();

    BalancingOutcome out;
    int applied = 0;
    for (std::uint32_t block = 0; block < count; ++block) {
        const Text originalSha = str(c);
        const Text fullSha = str(c);
        require(isSha256Text(originalSha) && isSha256Text(fullSha), kPackageBroken);
        const std::uint32_t optionCount = u32(c);
        require(optionCount == 22 || optionCount == 24, kPackageBroken);
        bool sameTable = optionCount <= table.size();
        for (std::uint32_t i = 0; i < optionCount; ++i) {
            const Text key = str(c);
            const std::uint32_t needs = u32(c);
            // Key and needs are read before the comparison, so the cursor moves on even after a
            // mismatch. Only the package's own options are compared: one with 22 passes against a
            // longer table if the first 22 entries agree.
            sameTable = sameTable && i < table.size() && key == ascii(table[i].key) && needs == table[i].needs;
        }
        require(sameTable, u"Andere Mod-Optionen. Bitte den Launcher aktualisieren.");

        const bool applies = originalSha == ownOriginal;
        Bytes program;
        if (applies) {
            require(applied == 0, kPackageBroken);
            // Refuses a mask with a bit for an option this package lacks: with 22 options, 4194304
            // (bit 22) fails.
            require(target.mask >> optionCount == 0, kPackageBroken);
            out.optionCount = optionCount;
            program = target.freshOriginal();
            require(program.size() >= kMinPackageSize && program.size() <= kMaxPackageSize, kPackageBroken);
            // The patches address fixed offsets, so they may only run on exactly the original they
            // were made for.
            require(shaOf(program) == originalSha,
                    u"Prüfsumme stimmt nicht: rasenko3.exe\nBitte ein neues Profil aus einer sauberen Installation "
                    u"anlegen.");
        }
        const std::uint32_t checksumOffset = u32(c);
        const std::uint32_t patchCount = u32(c);
        require(patchCount >= 1 && patchCount <= 10000, kPackageBroken);
        const std::size_t originalSize = program.size();
        for (std::uint32_t i = 0; i < patchCount; ++i) {
            Patch p;
            p.option = u32(c);
            p.offset = u32(c);
            require(p.option <= optionCount, kPackageBroken);
            p.oldBytes = blob(c, c.remaining());
            p.newBytes = blob(c, c.remaining());
            require(!p.oldBytes.empty() && p.oldBytes.size() == p.newBytes.size(), kPackageBroken);
            if (!applies) continue;
            const std::size_t n = p.oldBytes.size();
            // Written as a subtraction so that nothing can wrap: with a size of 100 and offset 98,
            // a patch of 4 bytes exceeds the 2 left and is refused.
            require(p.offset <= originalSize && n <= originalSize - p.offset, kPackageBroken);
            // The old bytes are checked even for options that are switched off, so a patch that
            // does not fit refuses the package whatever the mask is.
            require(std::memcmp(&program[p.offset], p.oldBytes.data(), n) == 0, kPackageBroken);
            // With 22 options, mask 5 applies the patches of options 0 and 2 and those numbered
            // 22.
            if (target.mask != 0 && (p.option == optionCount || (target.mask >> p.option & 1)))
                std::memcpy(&program[p.offset], p.newBytes.data(), n);
        }
        const Bytes appendix = blob(c, kMaxPackageSize);
        if (!applies) continue;
        ++applied;
        // With no option chosen the result is the untouched original: no appendix, no new
        // checksum, and the known digest is reused.
        if (target.mask == 0) {
            out.programSha = originalSha;
            out.changed = false;
        } else {
            const std::size_t size = program.size();
            require(size >= 64 && checksumOffset <= size - 4, kPackageBroken);
            // Offset 60 of a PE file holds the little-endian position of its PE header, and the
            // checksum field lies 88 bytes behind that position. The package's checksum offset
            // must agree with it, or the checksum would overwrite something else.
            const std::uint32_t peHeader = std::uint32_t(program[60]) | std::uint32_t(program[61]) << 8 |
                                           std::uint32_t(program[62]) << 16 | std::uint32_t(program[63]) << 24;
            require(peHeader <= size - 64 && std::uint64_t(peHeader) + 88 == checksumOffset, kPackageBroken);
            require(appendix.size() <= kMaxPackageSize - size, kPackageBroken);
            program.insert(program.end(), appendix.begin(), appendix.end());
            // The checksum covers the whole file, so it comes after the patches and the appendix,
            // and the digest is taken after the checksum is stored.
            storePeImageChecksum(program, checksumOffset);
            out.programSha = shaOf(program);
            out.changed = true;
            // For 22 options this is 4194303. The package names a digest only for the program with
            // every option on, so other selections are not compared with one.
            const std::uint32_t all = (1u << optionCount) - 1;
            if ((target.mask & all) == all) require(out.programSha == fullSha, kPackageBroken);
        }
        out.program = std::move(program);
    }
    // Fails when neither block is for this edition's original; a second match was already refused
    // inside the loop.
    require(applied == 1, kPackageBroken);
    return out;
}

BalancingPackage readBalancingPackage(const Bytes& package, const PackageRules& rules, const SignatureCheck& verify,
                                      const BalancingTarget& target) {
    Bytes body;
    ByteCursor cursor;
    BalancingPackage p;
    p.header = readPackageHeader(package, rules, verify, body, cursor);
    p.outcome = readBalancingKind(cursor, p.header.count, target);
    require(cursor.remaining() == 0, kPackageBroken);
    return p;
}

Text packageReport(bool balancing, TextView installed, TextView now, const std::vector<Text>& keptFiles) {
    // The byte order mark lets editors recognise the text as Unicode, which the arrow between the
    // versions needs.
    Text r = u"\uFEFF";
    r += balancing ? u"Balancing " : u"HD ";
    r += Text(installed) + u" \u2192 " + Text(now) + u"\n";
    if (!keptFiles.empty()) {
        r += u"Eigene Dateien beibehalten\r\n";
        for (const Text& f : keptFiles) r += f + u"\n";
    }
    return r;
}

}  // namespace launcher::modules
