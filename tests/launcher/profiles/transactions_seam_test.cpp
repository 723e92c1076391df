// The file seam's own helpers against an in-memory file system (host, under the
// sanitizers): the fault wrapper's counting, best-effort removal that never follows a
// link, folder creation with parents.
#include "launcher/profiles/file_seam.h"

#include <gtest/gtest.h>

#include <map>

using namespace launcher;

namespace {

// Paths are full texts; a folder's entries are the paths one component below it.
class MemorySeam : public FileSeam {
public:
    std::map<Text, std::uint32_t> nodes;   // path -> attributes
    std::map<Text, std::string> data;
    std::vector<Text> log;
    bool exists(TextView p) const { return nodes.count(Text(p)) != 0; }
    FileAttributes attributes(TextView p) override {
        if (!exists(p)) return FileAttributes{false, kErrFileNotFound, 0};
        return FileAttributes{true, 0, nodes[Text(p)]};
    }
    bool createFolder(TextView p) override {
        if (exists(p) || (!parentOf(p).empty() && parentOf(p).size() > 2 && !exists(parentOf(p)))) return false;
        nodes[Text(p)] = kAttrDirectory;
        log.push_back(u"mkdir " + Text(p));
        return true;
    }
    bool move(TextView, TextView) override { return false; }
    bool copyFile(TextView, TextView) override { return false; }
    bool setAttributes(TextView p, std::uint32_t b) override {
        if (!exists(p)) return false;
        nodes[Text(p)] = (nodes[Text(p)] & kAttrDirectory) | b;
        return true;
    }
    bool deleteFile(TextView p) override {
        if (!exists(p) || (nodes[Text(p)] & (kAttrDirectory | kAttrReadOnly))) return false;
        nodes.erase(Text(p));
        log.push_back(u"del " + Text(p));
        return true;
    }
    bool removeFolder(TextView p) override {
        if (!exists(p) || !children(p).empty()) return false;
        nodes.erase(Text(p));
        log.push_back(u"rmdir " + Text(p));
        return true;
    }
    std::vector<Text> children(TextView p) const {
        std::vector<Text> out;
        for (auto& [path, a] : nodes)
            if (parentOf(path) == p) out.push_back(path);
        return out;
    }
    std::optional<std::vector<FolderEntry>> list(TextView p) override {
        if (!exists(p)) return std::nullopt;
        std::vector<FolderEntry> out;
        for (const Text& c : children(p)) out.push_back(FolderEntry{leafOf(c), nodes[c], 0, 0});
        return out;
    }
    std::optional<std::uint64_t> freeSpace(TextView) override { return 1000; }
    bool writeNewFile(TextView p, const std::string& b) override {
        if (exists(p)) return false;
        nodes[Text(p)] = kAttrNormal;
        data[Text(p)] = b;
        return true;
    }
    void writeTextAtomic(TextView, TextView) override {}
    std::uint64_t tickCount() override { return 4711; }
    std::uint32_t processId() override { return 42; }
};

TEST(FileSeamTest, FaultSeamFailsExactlyTheNthCallAndCountsAll) {
    MemorySeam mem;
    mem.nodes[u"C:\\a"] = kAttrDirectory;
    for (std::uint64_t n = 1; n <= 4; ++n) {
        FaultSeam seam(mem);
        seam.failAt = n;
        std::vector<std::uint64_t> seen;
        seam.beforeCall = [&](std::uint64_t k) { seen.push_back(k); };
        const bool results[] = {seam.attributes(u"C:\\a").ok, seam.createFolder(u"C:\\a\\b"),
                                seam.list(u"C:\\a").has_value(), seam.freeSpace(u"C:\\a").has_value()};
        for (std::uint64_t k = 1; k <= 4; ++k) EXPECT_EQ(results[k - 1], k != n) << "n=" << n << " call " << k;
        EXPECT_TRUE(seam.injected());
        EXPECT_EQ(seam.calls(), 4u);
        EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 3, 4}));
        mem.nodes.erase(u"C:\\a\\b");
    }
    FaultSeam never(mem);
    EXPECT_TRUE(never.attributes(u"C:\\a").ok);
    EXPECT_FALSE(never.injected());
    EXPECT_EQ(stagingSuffix(never), u"4711-42");
}

TEST(FileSeamTest, RemoveTreeClearsReadOnlyFilesAndLeavesLinksAndWhatTheyHold) {
    MemorySeam mem;
    mem.nodes = {{u"C:\\p", kAttrDirectory},
                 {u"C:\\p\\a.txt", kAttrReadOnly},
                 {u"C:\\p\\sub", kAttrDirectory},
                 {u"C:\\p\\sub\\b.txt", kAttrNormal},
                 {u"C:\\q", kAttrDirectory},
                 {u"C:\\q\\link", kAttrDirectory | kAttrReparsePoint},
                 {u"C:\\q\\c.txt", kAttrNormal}};
    EXPECT_TRUE(removeTree(mem, u"C:\\p"));
    EXPECT_FALSE(mem.exists(u"C:\\p"));
    EXPECT_FALSE(removeTree(mem, u"C:\\q"));   // the link stays, and so its folder
    EXPECT_TRUE(mem.exists(u"C:\\q\\link"));
    EXPECT_FALSE(mem.exists(u"C:\\q\\c.txt"));
    EXPECT_TRUE(removeTree(mem, u"C:\\nichts"));
}

TEST(FileSeamTest, CreateFoldersMakesTheMissingParentsInOrder) {
    MemorySeam mem;
    mem.nodes[u"C:\\d"] = kAttrDirectory;
    EXPECT_TRUE(createFolders(mem, u"C:\\d\\x\\y\\z"));
    EXPECT_EQ(mem.log, (std::vector<Text>{u"mkdir C:\\d\\x", u"mkdir C:\\d\\x\\y", u"mkdir C:\\d\\x\\y\\z"}));
    EXPECT_TRUE(createFolders(mem, u"C:\\d\\x"));   // already there
    mem.nodes[u"C:\\d\\f"] = kAttrNormal;
    EXPECT_FALSE(createFolders(mem, u"C:\\d\\f\\g"));   // a file in the way
    EXPECT_EQ(joinPath(u"C:\\d\\", u"e"), u"C:\\d\\e");
    EXPECT_EQ(parentOf(u"C:\\d\\e"), u"C:\\d");
    EXPECT_EQ(leafOf(u"C:\\d\\e"), u"e");
}

}  // namespace
