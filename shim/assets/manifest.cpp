/*
 * Parses the tab-separated asset manifest and checks the names and paths in it. Bytes pass from
 * feed, which applies the size bound, to consume, which assembles lines in pending_, and on to
 * line, which validates the two fields and appends an entry. finish has to follow the last feed,
 * because a final line without LF is still waiting in pending_. Refusals are recorded as events
 * and reported to bounds, whose stopped state ends the reading.
 */
#include "shim/assets/manifest.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows opens the device, not a file, for these names, with or without an extension.
bool reserved_device(std::string_view component) {
    // Cut at the first dot, so "con.a.tga" is caught as well as "con".
    std::size_t dot = component.find('.');
    std::string_view stem = component.substr(0, dot);
    std::string s;
    for (char c : stem) s += lower(c);
    if (s == "con" || s == "prn" || s == "aux" || s == "nul") return true;
    return s.size() == 4 && (s.compare(0, 3, "com") == 0 || s.compare(0, 3, "lpt") == 0) && s[3] >= '1' &&
           s[3] <= '9';
}

}  // namespace

// Accepts a relative path of printable ASCII and checks it component by component. Refusing ':'
// rules out drive letters, and refusing ".." keeps the path from climbing out of its root.
int safe_relative_path(std::string_view path) {
    if (path.empty() || path.size() > asset_name_limit || is_separator(path[0])) return 0;
    for (char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) return 0;
        for (char bad : std::string_view(":*?\"<>|"))
            if (c == bad) return 0;
    }
    std::size_t start = 0;
    // The <= matters for a trailing separator: with "a/" the second round starts at 2, finds an
    // empty component and refuses the path.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return 0;
        // Windows drops trailing spaces and dots from a name, so such a component would open a
        // differently named file.
        if (component.back() == ' ' || component.back() == '.') return 0;
        if (reserved_device(component)) return 0;
        start = end + 1;
    }
    return 1;
}

// ".\Data\Menu.BMP" becomes "data/menu.bmp". Bytes from 0x80 up are kept as they are, unlike in
// safe_relative_path. On false, out may hold its old value or part of the name, so it must not be
// used.
bool normalize_background_name(std::string_view name, std::string& out) {
    while (name.size() >= 2 && name[0] == '.' && is_separator(name[1])) name.remove_prefix(2);
    if (name.empty() || name.size() > asset_name_limit) return false;
    out.clear();
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
        out += c == '\\' ? '/' : lower(c);
    }
    return true;
}

std::string asset_event_line(const asset_event& e) {
    return "asset-" + e.outcome + " original=" + e.original + " replacement=" + e.replacement + "\n";
}

// Compares bytes exactly, so name must already be normalised. The pointer is valid only until the
// vector next grows.
const manifest_entry* manifest_find(const std::vector<manifest_entry>& entries, std::string_view name) {
    for (const manifest_entry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

void manifest_parser::refuse(asset_event event) {
    events.push_back(std::move(event));
    bounds.refused();
}

void manifest_parser::feed(std::string_view bytes) {
    const std::size_t admitted = bounds.admit(bytes.size());
    consume(bytes.substr(0, admitted));
    // Bytes beyond the admitted size are dropped, and the bounds are told that the limit was
    // reached.
    if (admitted < bytes.size()) bounds.size_limit();
}

void manifest_parser::consume(std::string_view bytes) {
    while (!bytes.empty() && !stopped()) {
        std::size_t lf = bytes.find('\n');
        std::string_view piece = bytes.substr(0, lf);
        if (!overlong_) {
            pending_.append(piece.data(), piece.size());
            // CR bytes before the LF belong to the line end, so only what exceeds the limit
            // with them stripped is too long; a run of CRs longer than any line is not kept.
            std::size_t content = pending_.find_last_not_of('\r');
            content = content == std::string::npos ? 0 : content + 1;
            if (content > asset_line_limit) {
                overlong_ = true;
                pending_.clear();
                // line() is not called for an overlong line, so the flag is cleared here;
                // otherwise the second line could lose a byte-order mark as if it were the first.
                first_line_ = false;
                // Refused as soon as the limit is passed. overlong_ then discards the remaining
                // bytes up to the LF, even across calls, so the line is reported once.
                refuse({"manifest-line-too-long", "", ""});
            } else if (pending_.size() > asset_line_limit + 1) {
                // Only CRs lie beyond the limit; one more byte of content after them would
                // still make the line too long, so more of them need not be kept.
                pending_.erase(asset_line_limit + 1);
            }
        }
        // Without an LF the piece stays in pending_ for the next call. The refusal above may also
        // have stopped the parser.
        if (lf == std::string_view::npos || stopped()) return;
        if (!overlong_) line(pending_);
        pending_.clear();
        overlong_ = false;
        bytes.remove_prefix(lf + 1);
        if (!stopped()) bounds.next_line();
    }
}

void manifest_parser::finish() {
    // An overlong last line was already refused in consume and is not reported again.
    if (!stopped() && !overlong_ && !pending_.empty()) line(pending_);
    pending_.clear();
    overlong_ = false;
}

void manifest_parser::line(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    if (first_line_ && text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    first_line_ = false;
    if (text.empty() || text[0] == '#') return;
    // A full table takes nothing more: the rest of the file is not read.
    if (entries.size() >= asset_manifest_limit) {
        bounds.table_full();
        return;
    }
    const std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos || text.find('\t', tab + 1) != std::string_view::npos) {
        refuse({"manifest-invalid", "", ""});
        return;
    }
    const std::string_view field1 = text.substr(0, tab);
    const std::string_view field2 = text.substr(tab + 1);
    std::string name;
    // The sum of root and path may equal asset_path_limit but not exceed it. The event carries the
    // raw first field, since name may be incomplete after a refusal.
    if (!normalize_background_name(field1, name) || !safe_relative_path(field2) ||
        root_length_ + field2.size() >= asset_path_limit + 1) {
        refuse({"manifest-rejected", std::string(field1), std::string(field2)});
        return;
    }
    // Compared after normalising, so "Menu.bmp" and "./menu.BMP" are duplicates; the first entry
    // stays.
    if (manifest_find(entries, name)) {
        refuse({"manifest-duplicate", name, std::string(field2)});
        return;
    }
    entries.push_back({name, std::string(field2)});
}
