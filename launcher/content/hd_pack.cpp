/*
 * Pure calculations behind the HD installation, which hd_pack_files_win.cpp combines with the
 * actual file and network steps. The PE check tells whether a local program carries the pack.
 * Without such a program, missing entries are merged into range downloads, inflated to an exact
 * size and cached under digest names. Nothing here keeps state: the progress plan is computed once
 * and passed to both the walk and download formulas, so their ranges join without a jump.
 */
#include "launcher/content/hd_pack.h"

#include "launcher/base/name_case.h"
#include "launcher/base/numbers.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/install/game_config.h"

#include <algorithm>

namespace launcher {

const char16_t* const kHdKeptPrograms[5] = {u"Rasenko3-HD-0.5.bak", u"Rasenko3-HD-0.4.bak", u"Rasenko3-HD-0.3.bak",
                                            u"Rasenko3-HD-0.2.bak", u"Rasenko3-HD-0.1.bak"};

bool isHdImagePath(TextView path) {
    // Without this check a shorter path would make the subtraction below wrap around.
    if (path.size() < 4) return false;
    const TextView ext = path.substr(path.size() - 4);
    return sameNameIgnoringCase(ext, u".tga") || sameNameIgnoringCase(ext, u".bmp");
}

std::optional<std::uint64_t> peImageEnd(const std::uint8_t* head, std::size_t length) {
    // Neither reader checks bounds, so each use needs a preceding length check.
    auto u16 = [&](std::size_t at) { return std::uint32_t(head[at]) | std::uint32_t(head[at + 1]) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (length < 64 || head[0] != 'M' || head[1] != 'Z') return std::nullopt;
    const std::uint64_t pe = u32(60);
    if (pe + 24 > length || u32(pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
    const std::uint64_t sections = u16(pe + 6), optional = u16(pe + 20);
    const std::uint64_t table = pe + 24 + optional;
    // At least 64 optional-header bytes guarantee that the four bytes read at offset 60 below lie
    // within the head.
    if (optional < 64 || table + 40 * sections > length) return std::nullopt;
    std::uint64_t end = u32(pe + 24 + 60);  // SizeOfHeaders
    for (std::uint64_t i = 0; i < sections; ++i) {
        const std::uint64_t raw = u32(table + 40 * i + 16), at = u32(table + 40 * i + 20);
        // A section without raw data occupies no file bytes, so its file pointer must not move the
        // end.
        if (raw != 0) end = std::max(end, at + raw);
    }
    return end;
}

std::vector<HdGroup> hdDownloadGroups(const std::vector<HdMissing>& list, std::uint64_t limit) {
    std::vector<HdGroup> groups;
    std::size_t i = 0;
    while (i < list.size()) {
        HdGroup g{i, 1, list[i].offset, list[i].stored};
        std::size_t j = i + 1;
        // With limit 100, entries at 8 (60 bytes) and 68 (30) join to 90; one at 98 (20) would
        // make 110 and starts the next group.
        while (j < list.size() && list[j].offset == g.offset + g.total && g.total + list[j].stored <= limit) {
            g.total += list[j].stored;
            ++g.count;
            ++j;
        }
        groups.push_back(g);
        i = j;
    }
    return groups;
}

int hdLocalProgress(std::uint64_t consumed, std::uint64_t total) {
    if (total == 0) return 96;
    return static_cast<int>(54 + 42 * std::min(consumed, total) / total);
}

HdProgressPlan hdProgressPlan(int current) {
    HdProgressPlan p;
    p.base = std::clamp(current, 54, 90);
    // Roughly a third of the way to 96: base 54 gives 42 * 86 / 256 = 14, so the walk ends at 68
    // and the download covers 68 to 96.
    p.span = (static_cast<std::uint8_t>(96 - p.base) * 86) / 256;
    return p;
}

int hdWalkProgress(const HdProgressPlan& plan, std::uint64_t k, std::uint64_t n) {
    if (n == 0) return plan.base + plan.span;
    return static_cast<int>(plan.base + std::min(k, n) * static_cast<std::uint64_t>(plan.span) / n);
}

int hdDownloadProgress(const HdProgressPlan& plan, std::uint64_t done, std::uint64_t total) {
    const int start = plan.base + plan.span;
    if (total == 0) return start;
    return static_cast<int>(start + static_cast<std::uint64_t>(96 - start) * std::min(done, total) / total);
}

Text hdCacheName(TextView sha256) { return Text(sha256) + u".z"; }

Text hdCacheTempName(TextView sha256, std::uint32_t processId, std::uint64_t tick) {
    return temporaryName(hdCacheName(sha256), processId, tick);
}

bool isHdCacheTempName(TextView name) {
    const std::optional<TextView> final = finalNameOfTemporary(name);
    // 64 digest characters plus ".z" make 66.
    return final && final->size() == 66 && final->ends_with(u".z") && isSha256Text(final->substr(0, 64));
}

std::optional<Bytes> inflateHdEntry(const std::uint8_t* data, std::size_t length, std::uint32_t size) {
    try {
        Bytes out = inflateBounded(data, length, InflateFormat::zlib, size);
        // The limit only stops output that is too long; this catches an entry that ends early.
        if (out.size() != size) return std::nullopt;
        return out;
    } catch (const Failure&) {
        return std::nullopt;
    }
}

bool inflateHdEntryInto(const std::uint8_t* data, std::size_t length, std::uint32_t size, std::string& out) {
    return inflateBoundedInto(data, length, InflateFormat::zlib, size, out) && out.size() == size;
}

std::string hdDisplayIni(int mode) {
    return "[Display]\r\nMode=" + toUtf8(displayModeKey(mode)) + "\r\n";
}

}  // namespace launcher
