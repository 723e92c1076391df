/*
 * Holds the decisions of the self-update that need no Win32 call, so they work on plain bytes,
 * names and numbers. Checks that must stop the update throw a Failure with a German message, while
 * name and folder checks return a bool for the caller to act on. Nothing here keeps state between
 * calls.
 */
#include "launcher/updates/self_update_rules.h"

#include "launcher/base/name_case.h"
#include "launcher/base/numbers.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"

namespace launcher::updates {

namespace {
constexpr char16_t kMalformed[] = u"Ungültige Versionsangaben";

std::uint32_t le32(const std::uint8_t* p) {
    // Lowest byte first: 50 4B 03 04 gives 0x04034B50. Widening before the shift keeps a high last
    // byte out of the sign bit of an int.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
}  // namespace

ArchiveProgram locateArchiveProgram(const std::uint8_t* b, std::size_t count) {
    require(b != nullptr && count >= kLocalHeaderBytes + 12, kMalformed);
    const std::uint32_t compressed = le32(b + 18), plain = le32(b + 22);
    require(le32(b) == 0x04034B50 && le16(b + 6) == 0 && le16(b + 8) == 0, kMalformed);
    require(compressed == plain && compressed >= kMinProgramBytes && compressed <= kMaxProgramBytes, kMalformed);
    // A 12-byte name and no extra field put the program at the fixed offset 30 + 12 = 42.
    require(le16(b + 26) == 12 && le16(b + 28) == 0, kMalformed);
    require(std::string_view(reinterpret_cast<const char*>(b + kLocalHeaderBytes), 12) == "Launcher.exe", kMalformed);
    ArchiveProgram p{kLocalHeaderBytes + 12, compressed};
    // The first check guarantees count >= 42, so this subtraction cannot wrap.
    require(count - p.offset >= p.size, kMalformed);
    require(b[p.offset] == 'M' && b[p.offset + 1] == 'Z', kMalformed);
    return p;
}

Text updateFolderName(TextView version, std::uint64_t tick) { return u"v" + Text(version) + u"-" + decimal(tick); }

bool updateFolderFitsFeed(TextView folderName, const Feed& feed) {
    // The closing hyphen is part of the match: a folder "v1.2-500" fits launcher version 1.2, but
    // "v1.20-500" does not.
    const Text prefix = u"v" + feed.launcher + u"-";
    return !feed.launcher.empty() && folderName.substr(0, prefix.size()) == prefix;
}

bool helperLocationValid(TextView ownPath, TextView dataFolder) {
    const Text folder = parentOf(ownPath);
    if (!sameNameIgnoringCase(leafOf(ownPath), kHelperName) || folder.empty() || leafOf(folder).empty()) return false;
    return sameNameIgnoringCase(parentOf(folder), joinPath(dataFolder, kUpdatesFolder));
}

void requireLauncherProcessId(std::uint32_t pid) { require(pid >= 1, kMalformed); }

int downloadProgress(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return 0;
    if (received > total) received = total;
    // A quarter of the total gives 92 / 4 = 23; the caller sets 100 itself once the archive has
    // been checked and renamed.
    return static_cast<int>(received * 92 / total);
}

void requireOfferStillValid(const Feed& feed, bool checkRunning, bool offered) {
    const char16_t* stale = u"Das Angebot ist nicht mehr gültig.";
    require(!checkRunning && offered, stale);
    bool recent = false;
    try {
        // The minimum must not be newer than the feed's version, so 1.0.20 itself passes. A
        // Failure from the comparison counts as not recent and ends in the same message.
        recent = !versionNewer(u"1.0.20", feed.hd) && !versionNewer(u"0.5", feed.balancing);
    } catch (const Failure&) {
        recent = false;
    }
    require(recent, stale);
}

}  // namespace launcher::updates
