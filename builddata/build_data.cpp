/*
 * Turns embedded tab-separated texts into tables and looks up single fields in them. The first
 * lookup parses each text into one static vector, which later lookups scan in order, so the first
 * match wins. Rows hold views into those texts, not copies. Two helpers convert between bytes and
 * hex text.
 */
#include "builddata/build_data.h"

namespace build_data {

// The fields point into `text`, which must outlive the returned rows. Adjacent tabs keep the empty
// field between them: a, TAB, TAB, b gives three fields.
std::vector<Row> parseRows(std::string_view text) {
    std::vector<Row> rows;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // After a last line without a newline this lands past the end, which stops the loop.
        pos = end + 1;
        // Stripped before the empty test, so a blank line ending in CR LF is skipped too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        Row row;
        std::size_t f = 0;
        for (;;) {
            std::size_t tab = line.find('\t', f);
            row.fields.push_back(line.substr(f, tab == std::string_view::npos ? std::string_view::npos : tab - f));
            if (tab == std::string_view::npos) break;
            f = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

const Row* Table::find(std::string_view key) const {
    for (const Row& r : rows)
        if (r.key() == key) return &r;
    return nullptr;
}

namespace {
const std::vector<Table>& tables() {
    // Parsed once, on first use; the embedded texts live for the whole process.
    static const std::vector<Table> all = [] {
        std::vector<Table> t;
        t.reserve(detail::kEmbeddedCount);
        for (std::size_t i = 0; i < detail::kEmbeddedCount; ++i)
            t.push_back(Table{detail::kEmbedded[i].name, parseRows(detail::kEmbedded[i].text)});
        return t;
    }();
    return all;
}
}  // namespace

const Table* table(std::string_view name) {
    for (const Table& t : tables())
        if (t.name == name) return &t;
    return nullptr;
}

std::optional<std::string_view> value(std::string_view name, std::string_view key, std::size_t field) {
    const Table* t = table(name);
    if (!t) return std::nullopt;
    const Row* r = t->find(key);
    // A field that exists but is empty comes back as an empty view, not as nullopt.
    if (!r || field >= r->fields.size()) return std::nullopt;
    return r->fields[field];
}

std::string hexText(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// An empty string decodes to an empty vector. "4F" gives 4 * 16 + 15 = 79; the even length keeps
// index 2 * i + 1 in range.
std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

}  // namespace build_data
