/*
 * Converts the built-in text tables into typed records and derives sizes from them. hdInventory
 * and hdResourceFiles build their lists once and share them by reference; the two parse functions
 * run the same conversion on text passed in. Conversion checks each row by itself and throws,
 * whereas hdTablesFault checks order and agreement between the tables and returns the fault as
 * text. The accessors do not call it.
 */
#include "launcher/content/hd_inventory.h"

#include "builddata/launcher_tables.h"
#include "launcher/base/name_case.h"
#include "launcher/base/numbers.h"
#include "launcher/base/require.h"

#include <set>

namespace launcher {
namespace {

constexpr char16_t kUnknownPack[] = u"Unbekannter HD-Paketstand.";

std::uint32_t numberField(std::string_view s) {
    try {
        return parseNumber(fromUtf8(s), 0xFFFFFFFFu);
    } catch (const Failure&) {
        // Replaces the parser's own failure, so a bad number is reported with the same message as
        // any other malformed table.
        fail(kUnknownPack);
    }
}

const std::vector<build_data::Row>& tableRows(std::string_view name) {
    const build_data::Table* t = build_data::launcherTable(name);
    require(t != nullptr, kUnknownPack);
    return t->rows;
}

std::vector<HdRecord> inventoryOf(const std::vector<build_data::Row>& rows) {
    std::vector<HdRecord> out;
    for (const build_data::Row& row : rows) {
        // The column count is checked before a field is read. The columns are path, size, digest,
        // stored size, which is not the member order of HdRecord.
        require(row.fields.size() == 4, kUnknownPack);
        HdRecord r;
        r.path = fromUtf8(row.field(0));
        r.size = numberField(row.field(1));
        r.sha256 = fromUtf8(row.field(2));
        r.stored = numberField(row.field(3));
        require(isSha256Text(r.sha256), kUnknownPack);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<HdResourceFile> resourcesOf(const std::vector<build_data::Row>& rows) {
    std::vector<HdResourceFile> out;
    for (const build_data::Row& row : rows) {
        require(row.fields.size() == 3, kUnknownPack);
        HdResourceFile r{fromUtf8(row.field(0)), fromUtf8(row.field(1)), static_cast<int>(numberField(row.field(2)))};
        // The lower bound also catches numbers too large for int: 4294967295 arrives here as -1.
        require(isSha256Text(r.sha256) && r.resource > 0 && r.resource < 65536, kUnknownPack);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

std::vector<HdRecord> parseHdInventory(std::string_view text) { return inventoryOf(build_data::parseRows(text)); }

std::vector<HdResourceFile> parseHdResources(std::string_view text) { return resourcesOf(build_data::parseRows(text)); }

const std::vector<HdRecord>& hdInventory() {
    // A local static is initialised once even if several threads call at the same time, which
    // matters because the unpacking threads reach the resource list through hdResourceFor. If
    // building throws, the next call tries again.
    static const std::vector<HdRecord> inventory = inventoryOf(tableRows("hd_inventory"));
    return inventory;
}

const std::vector<HdResourceFile>& hdResourceFiles() {
    static const std::vector<HdResourceFile> resources = resourcesOf(tableRows("hd_resources"));
    return resources;
}

Text hdPackDigest() {
    const std::optional<std::string_view> v = build_data::launcherValue("hd_pack", "pack_digest");
    require(v && isSha256Text(fromUtf8(*v)), kUnknownPack);
    return fromUtf8(*v);
}

const HdResourceFile* hdResourceFor(TextView path) {
    // The pointer refers into the static list and stays valid while the program runs. Null means
    // the file's bytes come from the pack.
    for (const HdResourceFile& r : hdResourceFiles())
        if (sameNameIgnoringCase(r.path, path)) return &r;
    return nullptr;
}

HdPackSizes hdPackSizes(const std::vector<HdRecord>& inventory) {
    HdPackSizes s;
    // Starts with the 8-byte header. With stored sizes 100 and 50, the second a resource file,
    // localPack is 150 and remotePack 108.
    s.remotePack = 8;
    for (const HdRecord& r : inventory) {
        s.localPack += r.stored;
        s.installed += r.size;
        // Looks in the built-in resource table, whatever inventory was passed in.
        if (!hdResourceFor(r.path)) s.remotePack += r.stored;
    }
    return s;
}

std::string hdTablesFault(const std::vector<HdRecord>& inventory, const std::vector<HdResourceFile>& resources) {
    if (inventory.empty()) return "empty inventory";
    // Comparing neighbours is enough: if each path is strictly greater than the one before, no
    // path can occur twice.
    for (std::size_t i = 0; i < inventory.size(); ++i) {
        const HdRecord& r = inventory[i];
        if (r.path.empty() || r.size == 0 || r.stored == 0 || !isSha256Text(r.sha256))
            return "bad record " + toUtf8(r.path);
        // Ordinal order is code-unit order; std::u16string compares exactly so.
        if (i > 0 && !(inventory[i - 1].path < r.path)) return "out of order or duplicate: " + toUtf8(r.path);
    }
    std::set<int> ids;
    for (const HdResourceFile& res : resources) {
        if (!ids.insert(res.resource).second) return "resource id twice: " + std::to_string(res.resource);
        int found = 0;
        // Counts without regard to case, so two inventory paths differing only in case give 2 and
        // are reported, though the ordinal check lets them pass.
        for (const HdRecord& r : inventory) found += sameNameIgnoringCase(r.path, res.path) ? 1 : 0;
        if (found != 1) return "resource path not once in the inventory: " + toUtf8(res.path);
    }
    return {};
}

}  // namespace launcher
