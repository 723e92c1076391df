// The file seam's own helpers against the in-memory file system (host, under the
// sanitizers): the fault wrapper's counting, best-effort removal that never follows a
// link, folder creation with parents.
#include "launcher/profiles/file_seam.h"
#include "tests/support/memory_seam.h"

#include <gtest/gtest.h>

using namespace launcher;
using r3test::MemorySeam;

namespace {

TEST(FileSeamTest, FaultSeamFailsExactlyTheNthCallAndCountsAll) {
    MemorySeam mem;
    mem.folder(u"C:\\a");
    mem.put(u"C:\\a\\f.txt", "bytes");
    for (std::uint64_t n = 1; n <= 6; ++n) {
        FaultSeam seam(mem);
        seam.failAt = n;
        std::vector<std::uint64_t> seen;
        seam.beforeCall = [&](std::uint64_t k) { seen.push_back(k); };
        const bool results[] = {seam.attributes(u"C:\\a").ok, seam.createFolder(u"C:\\a\\b"),
                                seam.list(u"C:\\a").has_value(), seam.freeSpace(u"C:\\a").has_value(),
                                seam.linkState(u"C:\\a\\f.txt") == LinkState::none,
                                readWholeFile(seam, u"C:\\a\\f.txt", 100).status == ReadStatus::ok};
        for (std::uint64_t k = 1; k <= 6; ++k) EXPECT_EQ(results[k - 1], k != n) << "n=" << n << " call " << k;
        EXPECT_TRUE(seam.injected());
        EXPECT_EQ(seam.calls(), 6u);
        EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
        mem.erase(u"C:\\a\\b");
    }
    FaultSeam never(mem);
    EXPECT_TRUE(never.attributes(u"C:\\a").ok);
    EXPECT_FALSE(never.injected());
}

TEST(FileSeamTest, RemoveTreeClearsReadOnlyFilesAndRemovesFileLinksAsLinks) {
    MemorySeam mem;
    mem.put(u"C:\\p\\a.txt", "a");
    mem.setAttributes(u"C:\\p\\a.txt", kAttrReadOnly);
    mem.put(u"C:\\p\\sub\\b.txt", "b");
    mem.put(u"C:\\draussen\\echt.sav", "the user's");
    mem.link(u"C:\\p\\sub\\link.sav", u"C:\\draussen\\echt.sav");
    mem.nodes[u"C:\\q\\ordnerlink"] = MemorySeam::Node{MemorySeam::Node::folder, {}, kAttrDirectory | kAttrReparsePoint, 0, {}};
    mem.put(u"C:\\q\\c.txt", "c");
    EXPECT_TRUE(removeTree(mem, u"C:\\p"));
    EXPECT_EQ(mem.find(u"C:\\p"), nullptr);
    ASSERT_NE(mem.find(u"C:\\draussen\\echt.sav"), nullptr);
    EXPECT_EQ(mem.find(u"C:\\draussen\\echt.sav")->bytes, "the user's");
    EXPECT_FALSE(removeTree(mem, u"C:\\q"));   // the folder link stays, and so its folder
    EXPECT_NE(mem.find(u"C:\\q\\ordnerlink"), nullptr);
    EXPECT_EQ(mem.find(u"C:\\q\\c.txt"), nullptr);
    EXPECT_TRUE(removeTree(mem, u"C:\\nichts"));

    // An entry that cannot be told apart from a link stays.
    mem.put(u"C:\\r\\d.txt", "d");
    FaultSeam seam(mem);
    seam.failAt = 3;   // attributes, list, then the link test of d.txt
    EXPECT_FALSE(removeTree(seam, u"C:\\r"));
    EXPECT_NE(mem.find(u"C:\\r\\d.txt"), nullptr);
}

TEST(FileSeamTest, CreateFoldersMakesTheMissingParentsInOrder) {
    MemorySeam mem;
    mem.folder(u"C:\\d");
    EXPECT_TRUE(createFolders(mem, u"C:\\d\\x\\y\\z"));
    EXPECT_TRUE(mem.attributes(u"C:\\d\\x\\y\\z").isFolder());
    EXPECT_TRUE(createFolders(mem, u"C:\\d\\x"));   // already there
    mem.put(u"C:\\d\\f", "file");
    EXPECT_FALSE(createFolders(mem, u"C:\\d\\f\\g"));   // a file in the way
    EXPECT_EQ(joinPath(u"C:\\d\\", u"e"), u"C:\\d\\e");
    EXPECT_EQ(parentOf(u"C:\\d\\e"), u"C:\\d");
    EXPECT_EQ(leafOf(u"C:\\d\\e"), u"e");
}

}  // namespace
