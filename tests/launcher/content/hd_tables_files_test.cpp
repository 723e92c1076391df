// The launcher's HD tables, its resources and the test world's packs all describe the shim
// this build linked: resource 12 is that file byte for byte, its digest and size are the
// ones the resource table, the inventory and the HD version tables name, the kept older
// program's local pack carries it and has the pack digest, the served pack fits the
// inventory, and the shim itself carries none of these tables.
#include "builddata/launcher_tables.h"
#include "launcher/base/files.h"
#include "launcher/base/sha256.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/content/hd_pack.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/profiles/profile.h"
#include "tests/launcher/profiles/transactions_fixture.h"

using namespace launcher;
using namespace r3test;

namespace {

std::string digestOf(const std::string& bytes) { return sha256Hex(bytes.data(), bytes.size()); }
std::string utf8(TextView t) { return toUtf8(t); }

}  // namespace

TEST(HdBuiltTables, DescribeTheShimThisBuildLinked) {
    const std::string shim = getFile(binaryDir() / "D3D_Dll.dll");
    ASSERT_FALSE(shim.empty());
    const std::string digest = digestOf(shim);
    const Text program = textOf(binaryDir() / "Rasenko3-HD-Fan-Edition.exe");

    const HdResourceFile* res = hdResourceFor(u"D3D_Dll.dll");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->resource, 12);
    EXPECT_EQ(utf8(res->sha256), digest);
    EXPECT_TRUE(programResource(program, 12) == shim) << "resource 12 is the linked shim";
    for (const HdResourceFile& r : hdResourceFiles()) {
        const std::optional<std::string> bytes = programResource(program, r.resource);
        ASSERT_TRUE(bytes.has_value()) << r.resource;
        EXPECT_EQ(digestOf(*bytes), utf8(r.sha256)) << r.resource;
    }

    const auto& inventory = hdInventory();
    ASSERT_FALSE(inventory.empty());
    ASSERT_EQ(inventory.front().path, u"D3D_Dll.dll");  // sorts first: the first pack entry
    EXPECT_EQ(inventory.front().size, shim.size());
    EXPECT_EQ(utf8(inventory.front().sha256), digest);
    EXPECT_EQ(build_data::launcherValue("shim_builds", "1.0.20", 1), digest);
    EXPECT_EQ(build_data::launcherValue("shim_builds", "1.0.20", 2), std::to_string(shim.size()));
    EXPECT_EQ(utf8(referenceDigest(kRefHd1020)), digest);
    EXPECT_EQ(hdTablesFault(inventory, hdResourceFiles()), "");

    // The world's HD base was made around the same bytes.
    const fs::path world = binaryDir() / "world";
    const HdPackSizes sizes = hdPackSizes(inventory);
    EXPECT_EQ(fs::file_size(world / "hdpack" / "HD-Basis-1.pack"), sizes.remotePack);
    const std::string kept = getFile(world / "hdpack" / "Rasenko3-HD-0.3.bak");
    ASSERT_GE(kept.size(), sizes.localPack);
    const std::string local = kept.substr(kept.size() - sizes.localPack);
    EXPECT_EQ(fromUtf8(digestOf(local)), hdPackDigest());
    const auto* first = reinterpret_cast<const std::uint8_t*>(local.data());
    const std::optional<Bytes> carried = inflateHdEntry(first, inventory.front().stored, inventory.front().size);
    ASSERT_TRUE(carried.has_value());
    EXPECT_TRUE(std::string(carried->begin(), carried->end()) == shim) << "the local pack carries the linked shim";
    EXPECT_TRUE(getFile(world / "installations" / "gog-hd-1.0.20" / "D3D_Dll.dll") == shim);

    // What the shim links holds none of the launcher's tables: not their names, not its
    // own digest.
    for (const std::string& absent : {std::string("hd_inventory"), std::string("shim_builds"), digest})
        EXPECT_EQ(shim.find(absent), std::string::npos) << absent;
}
