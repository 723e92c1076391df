/*
 * Parses the embedded launcher texts once, on the first lookup, and answers each later one from
 * that cached list.
 */
#include "builddata/launcher_tables.h"

namespace build_data {
namespace detail {
extern const EmbeddedTable kLauncherEmbedded[];
extern const std::size_t kLauncherEmbeddedCount;
}  // namespace detail

namespace {
const std::vector<Table>& tables() {
    // Never changed after this thread-safe initialisation, so pointers to its tables stay valid
    // until static destruction.
    static const std::vector<Table> all = [] {
        std::vector<Table> t;
        for (std::size_t i = 0; i < detail::kLauncherEmbeddedCount; ++i)
            t.push_back(Table{detail::kLauncherEmbedded[i].name, parseRows(detail::kLauncherEmbedded[i].text)});
        return t;
    }();
    return all;
}
}  // namespace

const Table* launcherTable(std::string_view name) {
    for (const Table& t : tables())
        if (t.name == name) return &t;
    return nullptr;
}

std::optional<std::string_view> launcherValue(std::string_view name, std::string_view key, std::size_t field) {
    const Table* t = launcherTable(name);
    if (!t) return std::nullopt;
    const Row* r = t->find(key);
    // Checked here because Row::field would return an empty view, hiding absence: with two fields,
    // index 1 passes and 2 gives nullopt.
    if (!r || field >= r->fields.size()) return std::nullopt;
    return r->fields[field];
}

}  // namespace build_data
