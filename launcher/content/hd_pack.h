#pragma once
// The platform-free rules of the HD base installation: which local programs may carry the
// pack, how missing entries are grouped into range downloads, the progress arithmetic,
// the cache's file names, the check of one pack entry and the display file written with
// HD. The file steps are in hd_pack_files_win.cpp.
#include "launcher/base/text.h"
#include "launcher/content/readers.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace launcher {

// Kept copies of older launcher programs in the data folder, newest first.
extern const char16_t* const kHdKeptPrograms[5];

// Where the program image of a PE file ends: the end of its headers' and sections' bytes in
// the file. Whatever lies beyond is carried data (an appended local pack). `head` holds the
// file's first bytes; nullopt when they are no complete PE header and section table.
std::optional<std::uint64_t> peImageEnd(const std::uint8_t* head, std::size_t length);
// Enough of a program's first bytes for `peImageEnd`.
inline constexpr std::size_t kPeHeadBytes = 65536;

inline constexpr std::uint32_t kHdGroupLimit = 12582912;  // 12 MiB per range request

// True for ".tga" and ".bmp" names (a user's own picture at such a path is kept).
bool isHdImagePath(TextView path);

// One entry that has to be downloaded: its inventory index, pack offset and stored size.
struct HdMissing {
    std::size_t record = 0;
    std::uint64_t offset = 0;
    std::uint32_t stored = 0;
};
struct HdGroup {
    std::size_t first = 0, count = 0;  // a run of the download list
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
};
// Consecutive list entries that follow each other without a gap in the pack, as long as
// the group stays within `limit` from its second entry on; an entry larger than the limit
// forms a group alone.
std::vector<HdGroup> hdDownloadGroups(const std::vector<HdMissing>& list, std::uint64_t limit = kHdGroupLimit);

// Progress of the local-pack path: 54 + 42 x consumed / total.
int hdLocalProgress(std::uint64_t consumed, std::uint64_t total);
// The progress base j (the current progress clamped to 54..90) and the span
// s = ((96 - j) x 86) / 256 of the record walk.
struct HdProgressPlan {
    int base = 54;
    int span = 0;
};
HdProgressPlan hdProgressPlan(int current);
// j + k x s / n, after record k of n.
int hdWalkProgress(const HdProgressPlan& plan, std::uint64_t k, std::uint64_t n);
// (j + s) + (96 - (j + s)) x done / total, after `done` of `total` downloaded bytes.
int hdDownloadProgress(const HdProgressPlan& plan, std::uint64_t done, std::uint64_t total);

// "HD-Cache" file of an entry and the temporary name it is written under first.
Text hdCacheName(TextView sha256);
Text hdCacheTempName(TextView sha256, std::uint32_t processId, std::uint64_t tick);
// True for such a temporary name (any digest, process and tick): what a cache write cut
// short leaves behind.
bool isHdCacheTempName(TextView name);

// The entry decompressed (zlib, limit `size`), or nullopt unless it gives exactly `size`
// bytes.
std::optional<Bytes> inflateHdEntry(const std::uint8_t* data, std::size_t length, std::uint32_t size);
// The same into `out` (its memory reused from entry to entry); false unless the entry gives
// exactly `size` bytes.
bool inflateHdEntryInto(const std::uint8_t* data, std::size_t length, std::uint32_t size, std::string& out);

// "R3HD.ini" as the HD installation creates it for display mode `mode`.
std::string hdDisplayIni(int mode);

}  // namespace launcher
