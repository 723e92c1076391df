/*
 * Turns a program image held in memory into the patched copy that gets started, and decides the
 * names, time limits and texts around that start. The patch offsets, patterns and size limits come
 * from the "launch_patch" table of the build data, so a table entry that is absent or malformed
 * ends in the same refusal as a program that does not match. The functions keep no state and open
 * no files; ticks, digests and profile lists are passed in by the caller.
 */
#include "launcher/install/game_launch_rules.h"

#include "builddata/build_data.h"
#include "launcher/base/name_case.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/install/game_copy.h"

#include <optional>

namespace launcher {
namespace {

constexpr char16_t kUnknownProgram[] = u"Unbekannter Spielpfad im Programm. Profilstart abgebrochen.";

// Accepts one to ten decimal digits and nothing else; ten digits cannot overflow the 64-bit sum.
std::optional<std::size_t> number(std::string_view key, std::size_t field) {
    const auto v = build_data::value("launch_patch", key, field);
    if (!v || v->empty() || v->size() > 10) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : *v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return static_cast<std::size_t>(n);
}

// A field holding "-" counts as no value, which makeLaunchCopy refuses just like a missing row.
std::optional<std::vector<std::uint8_t>> hex(std::string_view key, std::size_t field) {
    const auto v = build_data::value("launch_patch", key, field);
    if (!v || *v == "-") return std::nullopt;
    return build_data::hexBytes(*v);
}

bool holds(const std::string& bytes, std::size_t at, const std::vector<std::uint8_t>& pattern) {
    // The offset is tested first, so the subtraction after it cannot wrap below zero.
    if (at > bytes.size() || pattern.size() > bytes.size() - at) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (static_cast<std::uint8_t>(bytes[at + i]) != pattern[i]) return false;
    return true;
}

}  // namespace

Text launchCopyName(TextView exeDigest) { return u"RF-Profil-" + Text(exeDigest.substr(0, 12)) + u".exe"; }

// "RF-Profil-0123456789ab.exe" becomes "DDrawCompat-RF-Profil-0123456789ab.ini"; a name without
// the ending is used whole.
Text launchCompatConfigName(TextView launchName) {
    TextView stem = launchName;
    if (stem.size() >= 4 && sameNameIgnoringCase(stem.substr(stem.size() - 4), u".exe")) stem.remove_suffix(4);
    return u"DDrawCompat-" + Text(stem) + u".ini";
}

Text launchTempName(TextView finalName, std::uint32_t processId, std::uint64_t tick) {
    return temporaryName(finalName, processId, tick);
}

bool isLaunchTempName(TextView name) {
    const std::optional<TextView> final = finalNameOfTemporary(name);
    return final && (final->starts_with(u"RF-Profil-") || final->starts_with(u"DDrawCompat-RF-Profil-")) &&
           (final->ends_with(u".exe") || final->ends_with(u".ini"));
}

std::uint32_t peChecksum(std::string_view bytes, std::size_t field) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // Skips the two words of the checksum field. This only works for an even `field`, because
        // i takes even values only; makeLaunchCopy checks that beforehand.
        if (i == field || i == field + 2) continue;
        std::uint32_t word = static_cast<std::uint8_t>(bytes[i]);
        if (i + 1 < bytes.size()) word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        sum += word;
        // Folds the carry back in, so the sum stays within 16 bits: 0xFFFF + 0x0002 = 0x10001
        // becomes 0x0002.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<std::uint32_t>(bytes.size());
}

std::string makeLaunchCopy(std::string exe) {
    const auto minSize = number("size", 1), maxSize = number("size", 2), field = number("checksum", 1);
    require(minSize && maxSize && field && exe.size() >= *minSize && exe.size() <= *maxSize, kUnknownProgram);
    // The checksum field is a whole, even-aligned word pair inside the headers; any other
    // place would let the sum skip bytes it must count.
    require(*field % 2 == 0 && *field + 4 <= exe.size(), kUnknownProgram);
    std::optional<std::size_t> codeAt;
    std::vector<std::uint8_t> code;
    for (std::string_view key : {"code", "dot", "registry_value"}) {
        const auto at = number(key, 1);
        const auto required = hex(key, 2);
        require(at && required && !required->empty() && holds(exe, *at, *required), kUnknownProgram);
        if (key == "code") {
            const auto written = hex(key, 3);
            // The new code may be shorter than the pattern but not longer, so the write stays
            // inside bytes that were already checked.
            require(written && !written->empty() && written->size() <= required->size(), kUnknownProgram);
            codeAt = at;
            code = *written;
        }
    }
    // Written only after all three patterns have matched, so no pattern is compared against
    // patched bytes.
    for (std::size_t i = 0; i < code.size(); ++i) exe[*codeAt + i] = static_cast<char>(code[i]);
    // Must follow the patch, since the sum covers the new code bytes; it is then stored lowest
    // byte first.
    const std::uint32_t sum = peChecksum(exe, *field);
    for (int i = 0; i < 4; ++i) exe[*field + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    return exe;
}

bool isEarlyExit(std::uint32_t exitCode, std::uint64_t startTick, std::uint64_t endTick, std::uint64_t limitMs) {
    // The order test keeps the unsigned difference from wrapping. With start 1000 and limit 60000,
    // an end at 61000 is still early, 61001 is not.
    return exitCode != 0 && endTick >= startTick && endTick - startTick <= limitMs;
}

Text earlyExitLead(std::uint32_t exitCode) {
    return u"Spiel früh beendet (Code " + decimal(exitCode) + u"). Details ggf. in Spiel\\r3hd.log.\n\n";
}

void requireStartedStillSelected(bool gameRuns, const Profile* selected, const Profile& started) {
    // A null selection fails here before its folder is read.
    require(!gameRuns && selected && selected->folder == started.folder, u"Profil hat gewechselt.");
}

bool rescueOffered(const Profile& p) { return !p.d61 && p.exeDigest != referenceDigest(kRefD61Exe); }

Text rescueQuestion(TextView lead) {
    return Text(lead) +
           u"Eine separate Profilkopie im Fenster (max. 1024 × 768) mit frischen Anzeigeeinstellungen anlegen? "
           u"Das bisherige Profil bleibt erhalten.";
}

Text rescueProfileName(TextView name, const std::vector<Profile>& listed) {
    // Counts UTF-16 units, so a character outside the basic plane takes two of the 18.
    TextView head = name.substr(0, 18);
    // Never end the head on the first half of a surrogate pair: the name would not be text.
    if (head.size() == 18 && head.back() >= 0xD800 && head.back() <= 0xDBFF) head.remove_suffix(1);
    const Text base = Text(head) + u" – Fenster";
    auto taken = [&](const Text& candidate) {
        for (const Profile& p : listed)
            if (sameNameIgnoringCase(p.name, candidate)) return true;
        return false;
    };
    Text candidate = base;
    // With "X – Fenster" and "X – Fenster 2" listed, the result is "X – Fenster 3"; the list is
    // finite, so the loop ends.
    for (unsigned n = 2; taken(candidate); ++n) candidate = base + u" " + decimal(n);
    return candidate;
}

}  // namespace launcher
