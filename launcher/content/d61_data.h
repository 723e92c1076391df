#pragma once
// The 877 files of D6.1's "Data.g4" from the community's raw data archive: members at the
// places the built-in data table names, stored or raw deflate. The archive is read as a
// stream, one pass, holding at most the member being unpacked, and its bytes are proved by
// size and SHA-256 as they pass.
#include "launcher/content/d61_source.h"
#include "launcher/content/readers.h"

#include <functional>
#include <string>
#include <vector>

namespace launcher::d61 {

struct DataRow {
    Text path;            // below "Data.g4", '/' between folders ("Wappen/x.bmp")
    std::string sha256;   // of the final file
    std::uint32_t offset = 0;
    std::uint32_t stored = 0;  // == size: stored unpacked; else raw deflate
    std::uint32_t size = 0;
};

// Table "d61_data" of the build data, in its order; empty when the build has none.
// Throws "Ungültiger Dateiname in Data.g4: " + path for a row whose path is not safe.
std::vector<DataRow> dataTable();

// A relative path that stays below "Data.g4": parts separated by '/' or '\', none empty,
// "." or "..", no drive colon, no character below U+0020 and none of <>"|?*.
bool staysInDataFolder(TextView path);

// Receives each member in table order, unpacked to exactly its row's size.
using DataSink = std::function<void(const DataRow&, const Bytes&)>;

class RawArchiveReader {
public:
    // Refuses a table whose rows could not be served by one pass: a path that escapes
    // "Data.g4" ("Ungültiger Dateiname in Data.g4: " + path), a member outside the archive
    // or an offset below the one before ("ZIP-Bereich ungültig.").
    RawArchiveReader(std::vector<DataRow> rows, InputFact archive, DataSink sink);
    // The next bytes of the archive, in order, in pieces of any size.
    void feed(const std::uint8_t* data, std::size_t size);
    // After the last piece: every row was delivered and the archive was exactly the checked
    // file, else kRawArchiveMismatch. The sink has then already seen the members, which is
    // why they only ever go into a staged profile that a failure removes.
    void finish();
    // The most archive bytes held at once: the member being unpacked and the piece it came in.
    std::size_t peakBuffered() const { return peak_; }

private:
    void deliver(const DataRow& row, const std::uint8_t* member);
    std::vector<DataRow> rows_;
    InputProof proof_;
    std::uint64_t archiveSize_;
    DataSink sink_;
    std::size_t next_ = 0;         // row waiting for its bytes
    std::uint64_t position_ = 0;   // archive position of the next byte fed
    std::uint64_t windowStart_ = 0;
    Bytes window_;                 // archive bytes [windowStart_, position_) still needed
    std::size_t peak_ = 0;
};

// The club assignment of "LandDeut.sav": at each position (higher first) a two-digit
// number stored as its two characters (read as u16) becomes the one digit "0", the file
// growing two bytes shorter. Other digits there: "Unerwartete Vereinszuordnung.".
struct LandDeutEdit {
    std::uint32_t position = 0;
    std::uint16_t expected = 0;
};
std::vector<LandDeutEdit> landDeutEdits();  // build data "d61", row "land_deut"
void editLandDeut(Bytes& file, std::vector<LandDeutEdit> edits);
bool isLandDeut(TextView path);  // "LandDeut.sav", in any letter case

// Reads the archive at `path` through the seam and hands every member to `sink`.
void readRawArchive(FileSeam& files, TextView path, const std::vector<DataRow>& rows, const DataSink& sink);
// The same against a given size and digest of the archive.
void readRawArchive(FileSeam& files, TextView path, const std::vector<DataRow>& rows, const InputFact& fact,
                    const DataSink& sink);

}  // namespace launcher::d61
