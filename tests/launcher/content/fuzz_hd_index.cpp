// Fuzz target of the HD index: the input is a count (u32) and the index entries, and the
// same input serves as the one mod archive every entry's data is fetched from. The plan is
// applied to a game folder in memory whose shim is the record's, so accepted entries go on
// to the fetch, the bounded inflate and the digest proof of what would be written.
#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/hd_package.h"

#include <cstdlib>
#include <map>

using namespace launcher;

namespace {
Text shaOf(const Bytes& b) {
    const std::string h = sha256Hex(b.data(), b.size());
    return Text(h.begin(), h.end());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    ByteCursor cursor(input);
    std::vector<modules::HdPlanEntry> plan;
    try {
        if (cursor.remaining() < 4) return 0;
        const std::uint32_t count = readU32(cursor);
        plan = modules::readHdIndex(cursor, count);
    } catch (const Failure&) {
        return 0;
    }
    if (plan.empty() || plan.size() > modules::kMaxHdEntries) std::abort();
    for (const auto& e : plan)
        if (modules::hdPackagePath(e.path) != e.path || e.archive == 0 || e.offset < 30) std::abort();

    const Bytes shim = {'s', 'h', 'i', 'm'};
    std::map<Text, Bytes> files{{foldedName(u"D3D_Dll.dll"), shim}};
    modules::HdFolder f;
    f.digestOf = [&](TextView p) -> std::optional<Text> {
        auto it = files.find(foldedName(p));
        if (it == files.end()) return std::nullopt;
        return shaOf(it->second);
    };
    f.write = [&](TextView p, const Bytes& b, TextView sha) {
        require(shaOf(b) == sha, u"Prüfsumme stimmt nicht");
        files[foldedName(p)] = b;
    };
    f.resource = [](int) -> std::optional<Bytes> { return Bytes{'r'}; };
    f.part = [&](std::uint32_t, std::uint32_t offset, std::uint32_t length) {
        if (offset >= input.size()) return Bytes{};
        const std::size_t end = std::min<std::size_t>(input.size(), std::size_t(offset) + length);
        return Bytes(input.begin() + offset, input.begin() + end);
    };
    f.progress = [](int p) {
        if (p < 85 || p > 97) std::abort();
    };
    try {
        const auto done = modules::applyHdPlan(plan, f, shaOf(shim));
        if (done.hdDigest.size() != 64) std::abort();
        for (const Text& k : done.kept)
            if (!files.count(foldedName(k))) std::abort();
    } catch (const Failure&) {
    }
    return 0;
}
