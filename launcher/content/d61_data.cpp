/*
 * Cuts the members of a raw archive out of a single forward pass over its bytes, and shortens
 * two-byte entries in one kind of file. readRawArchive feeds each piece to a RawArchiveReader,
 * which hashes it, keeps just the bytes that waiting members need and delivers a member once its
 * last byte has come. finish() must follow the last piece, since only then can the archive's
 * digest be judged. Rows must not go back in offset, as dropped bytes cannot be read again.
 */
#include "launcher/content/d61_data.h"

#include "builddata/build_data.h"
#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/profiles/file_seam.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace launcher::d61 {

namespace {

constexpr char16_t kBadRange[] = u"ZIP-Bereich ungültig.";

Text badName(TextView path) { return u"Ungültiger Dateiname in Data.g4: " + Text(path); }

std::optional<std::uint32_t> number(std::string_view s) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace

bool staysInDataFolder(TextView path) {
    if (path.empty()) return false;
    std::size_t start = 0;
    // Equality is allowed so that a trailing separator yields one more, empty part: "a/" is
    // refused, "a" is accepted.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        const TextView part = path.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        // Windows drops trailing dots and spaces from a name, so such a part would not
        // name the file the table means.
        if (part.back() == u'.' || part.back() == u' ') return false;
        for (char16_t c : part)
            if (c < 0x20 || c == u':' || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
                return false;
        start = end + 1;
    }
    return true;
}

std::vector<DataRow> dataTable() {
    std::vector<DataRow> rows;
    const build_data::Table* t = build_data::table("d61_data");
    if (!t) return rows;
    rows.reserve(t->rows.size());
    for (const build_data::Row& r : t->rows) {
        DataRow row;
        row.path = fromUtf8(r.field(0));
        require(staysInDataFolder(row.path), badName(row.path));
        row.sha256 = std::string(r.field(1));
        const auto offset = number(r.field(2)), stored = number(r.field(3)), size = number(r.field(4));
        // Just the form is checked; whether the range lies in the archive is decided by the
        // RawArchiveReader constructor.
        require(row.sha256.size() == 64 && offset && stored && size, kBadRange);
        row.offset = *offset;
        row.stored = *stored;
        row.size = *size;
        rows.push_back(std::move(row));
    }
    return rows;
}

RawArchiveReader::RawArchiveReader(std::vector<DataRow> rows, InputFact archive, DataSink sink)
    : rows_(std::move(rows)), proof_(archive), archiveSize_(archive.size), sink_(std::move(sink)) {
    std::uint64_t previous = 0;
    for (const DataRow& row : rows_) {
        require(staysInDataFolder(row.path), badName(row.path));
        // Equal offsets pass, but 300 after 500 does not, as feed() may have let go of everything
        // below 500 by then.
        require(row.offset <= archiveSize_ && row.stored <= archiveSize_ - row.offset && row.offset >= previous,
                kBadRange);
        previous = row.offset;
    }
}

void RawArchiveReader::feed(const std::uint8_t* data, std::size_t size) {
    proof_.update(data, size);
    // More bytes than the checked archive has: not that file (and nothing beyond its size
    // is ever buffered).
    require(size <= archiveSize_ - position_, kRawArchiveMismatch);
    const std::uint64_t chunkStart = position_;
    position_ += size;
    std::size_t skip = 0;
    if (window_.empty()) {
        // Bytes before the next member are hashed and dropped, never kept.
        const std::uint64_t keepFrom = next_ < rows_.size() ? rows_[next_].offset : position_;
        // With 100 bytes already read, a 50-byte piece and the next member at 120, the window
        // starts at 120 and the first 20 bytes are skipped; with the member at 400 all 50 are.
        windowStart_ = std::clamp<std::uint64_t>(keepFrom, chunkStart, position_);
        skip = static_cast<std::size_t>(windowStart_ - chunkStart);
    }
    window_.insert(window_.end(), data + skip, data + size);
    peak_ = std::max(peak_, window_.size());
    // One piece can complete several members. The sum is taken in 64 bits because offset and
    // stored are 32-bit and could wrap.
    while (next_ < rows_.size() && std::uint64_t(rows_[next_].offset) + rows_[next_].stored <= position_) {
        deliver(rows_[next_], window_.data() + (rows_[next_].offset - windowStart_));
        ++next_;
    }
    // The next member can start beyond what has arrived; the limit to position_ then empties the
    // window.
    const std::uint64_t keepFrom =
        std::min<std::uint64_t>(next_ < rows_.size() ? rows_[next_].offset : position_, position_);
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(keepFrom - windowStart_));
    windowStart_ = keepFrom;
}

void RawArchiveReader::deliver(const DataRow& row, const std::uint8_t* member) {
    Bytes bytes;
    if (row.stored == row.size)
        bytes.assign(member, member + row.size);
    else
        bytes = inflateBounded(member, row.stored, InflateFormat::raw, row.size);
    require(bytes.size() == row.size, u"RF-Dateigröße ungültig.");
    sink_(row, bytes);
}

void RawArchiveReader::finish() {
    // Members of length 0 at the very end, and an archive that never came.
    while (next_ < rows_.size() && std::uint64_t(rows_[next_].offset) + rows_[next_].stored <= position_) {
        deliver(rows_[next_], window_.data() + (rows_[next_].offset - windowStart_));
        ++next_;
    }
    // Bytes behind the last member must be fed too, since the digest covers the whole archive.
    require(next_ == rows_.size() && proof_.matches(), kRawArchiveMismatch);
}

std::vector<LandDeutEdit> landDeutEdits() {
    std::vector<LandDeutEdit> edits;
    const build_data::Table* t = build_data::table("d61");
    const build_data::Row* r = t ? t->find("land_deut") : nullptr;
    // Field 0 is the key; positions and expected values follow in pairs from field 1.
    for (std::size_t i = 1; r && i + 1 < r->fields.size(); i += 2) {
        const auto position = number(r->field(i)), expected = number(r->field(i + 1));
        // One bad pair gives up the whole list, which editLandDeut() then refuses, so a damaged
        // row cannot lead to a partial edit.
        if (!position || !expected || *expected > 0xFFFF) return {};
        edits.push_back({*position, static_cast<std::uint16_t>(*expected)});
    }
    return edits;
}

void editLandDeut(Bytes& file, std::vector<LandDeutEdit> edits) {
    constexpr char16_t kUnexpected[] = u"Unerwartete Vereinszuordnung.";
    // A build without the positions must not let the file through unedited.
    require(!edits.empty(), kUnexpected);
    // The higher position first, so that removing its byte leaves the lower one in place.
    std::sort(edits.begin(), edits.end(), [](auto& a, auto& b) { return a.position > b.position; });
    // Each edit covers two bytes, so neighbours must lie at least 2 apart: 12 and 10 pass, 11 and
    // 10 do not.
    for (std::size_t i = 1; i < edits.size(); ++i) require(edits[i - 1].position > edits[i].position + 1, kUnexpected);
    for (const LandDeutEdit& e : edits) {
        // "17" is read as 0x31 | 0x37 << 8 = 0x3731; on a match it becomes "0", and the bytes
        // behind move down by one.
        require(e.position < file.size() && file.size() - e.position >= 2 &&
                    (file[e.position] | file[e.position + 1] << 8) == e.expected,
                kUnexpected);
        file[e.position] = '0';
        file.erase(file.begin() + e.position + 1);
    }
}

// The whole path is compared, so a LandDeut.sav in a subfolder does not count.
bool isLandDeut(TextView path) { return sameNameIgnoringCase(path, u"LandDeut.sav"); }

void readRawArchive(FileSeam& files, TextView path, const std::vector<DataRow>& rows, const DataSink& sink) {
    readRawArchive(files, path, rows, inputFact("raw_archive"), sink);
}

void readRawArchive(FileSeam& files, TextView path, const std::vector<DataRow>& rows, const InputFact& fact,
                    const DataSink& sink) {
    RawArchiveReader reader(rows, fact, sink);
    const ReadStatus status = files.readFile(path, fact.size, [&](std::string_view piece) {
        reader.feed(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    });
    // A failed read gives the same message as a wrong archive, and finish() is not reached.
    require(status == ReadStatus::ok, kRawArchiveMismatch);
    reader.finish();
}

}  // namespace launcher::d61
