/*
 * Answers which game edition or earlier shim build a file is, from tables in the build data. The
 * edition rows are parsed and sorted once, and the edition lookups all search that one list; shim
 * digests are looked up in their table on each call.
 */
#include "launcher/install/editions.h"

#include "builddata/build_data.h"
#include "builddata/launcher_tables.h"

#include <algorithm>
#include <charconv>

namespace launcher {
namespace {

// Lower-case hex only, since digests are later compared as plain text.
bool isSha256(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

template <class T>
bool number(std::string_view s, T& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole field must be consumed, so "12x" is refused instead of read as 12.
    return ec == std::errc() && p == s.data() + s.size();
}

Text ascii(std::string_view s) { return Text(s.begin(), s.end()); }

std::vector<Edition> load() {
    std::vector<Edition> out;
    const build_data::Table* t = build_data::table("editions");
    if (!t) return out;
    for (const build_data::Row& r : t->rows) {
        Edition e;
        e.id = std::string(r.key());
        if (!number(r.field(1), e.index) || !number(r.field(3), e.exeSize) || !isSha256(r.field(4)) ||
            !isSha256(r.field(5)))
            continue;
        e.shownAs = fromUtf8(r.field(2));
        e.exeSha256 = ascii(r.field(4));
        e.rendererSha256 = ascii(r.field(5));
        // This digest is optional: a bad one leaves the field empty without dropping the row.
        if (isSha256(r.field(6))) e.balancedExeSha256 = ascii(r.field(6));
        out.push_back(std::move(e));
    }
    // Rows with the same index keep their table order, so lookups find the earlier one.
    std::stable_sort(out.begin(), out.end(), [](const Edition& a, const Edition& b) { return a.index < b.index; });
    return out;
}

}  // namespace

const std::vector<Edition>& editions() {
    // Built on the first call and never changed, so pointers from editionAt stay valid while the
    // program runs.
    static const std::vector<Edition> all = load();
    return all;
}

const Edition* editionAt(int index) {
    for (const Edition& e : editions())
        if (e.index == index) return &e;
    return nullptr;
}

int matchEdition(std::uint64_t size, TextView sha256) {
    for (const Edition& e : editions())
        if (e.exeSize == size && e.exeSha256 == sha256) return e.index;
    return -1;
}

bool isEditionSize(std::uint64_t size) {
    return std::any_of(editions().begin(), editions().end(), [&](const Edition& e) { return e.exeSize == size; });
}

bool isShimBuildDigest(TextView sha256) {
    const build_data::Table* t = build_data::launcherTable("shim_builds");
    if (!t || sha256.size() != 64) return false;
    for (const build_data::Row& r : t->rows) {
        const std::string_view d = r.field(1);
        // The row is validated first, so a malformed one can never match.
        if (isSha256(d) && std::equal(d.begin(), d.end(), sha256.begin(), sha256.end())) return true;
    }
    return false;
}

}  // namespace launcher
