#pragma once
// Data of the supported builds and of a release (digests, sizes, inventories, patch
// tables, CRCs, offsets, the public key). It is compiled in from the tables of the data
// folder chosen at configure time; code asks for it here and never carries it inline.
//
// A table is a text file NAME.tsv: one row a line, fields separated by one TAB, lines
// starting with '#' and empty lines skipped. The first field is the row's key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace build_data {

struct Row {
    std::vector<std::string_view> fields;
    std::string_view key() const { return fields.empty() ? std::string_view{} : fields[0]; }
    std::string_view field(std::size_t i) const { return i < fields.size() ? fields[i] : std::string_view{}; }
};

struct Table {
    std::string_view name;
    std::vector<Row> rows;
    // First row whose key is `key`, or nullptr.
    const Row* find(std::string_view key) const;
};

// The table NAME (file name without ".tsv"), or nullptr when the data folder has none.
const Table* table(std::string_view name);

// Field `field` of the row `key` in table `name`; nullopt when table, row or field is absent.
std::optional<std::string_view> value(std::string_view name, std::string_view key, std::size_t field = 1);

// Lower-case hex of bytes, the form tables carry binary values in (inverse of hexBytes).
std::string hexText(const std::uint8_t* data, std::size_t size);
inline std::string hexText(const std::vector<std::uint8_t>& bytes) { return hexText(bytes.data(), bytes.size()); }

// Decodes an even-length string of hex digits; nullopt on any other character.
std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view hex);

// Parses one table's text; exposed for tests and tools.
std::vector<Row> parseRows(std::string_view text);

namespace detail {
struct EmbeddedTable {
    const char* name;
    std::string_view text;
};
extern const EmbeddedTable kEmbedded[];
extern const std::size_t kEmbeddedCount;
}  // namespace detail

}  // namespace build_data
