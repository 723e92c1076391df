// The file helpers against real files of the Windows file system (under Wine here).
#include "launcher/base/files.h"

#include "launcher/base/require.h"

#include <windows.h>

#include "tests/support/failure.h"
#include "tests/support/win_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace launcher;

namespace {

using r3test::failureOf;

// A fresh, empty folder per test under the Windows temporary folder.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { dir = r3test::freshTestFolder(u"r3-files-"); }
    void TearDown() override { r3test::removeTree(dir); }

    Text path(const char16_t* name) const { return dir + u"\\" + name; }
    static void put(const Text& p, const std::string& bytes) { r3test::writeBytes(p, bytes); }
    static std::string get(const Text& p) { return r3test::readBytes(p); }
    std::vector<Text> entries() const {
        std::vector<Text> out;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(wide(dir + u"\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return out;
        do {
            Text n = fromWide(fd.cFileName);
            if (n != u"." && n != u"..") out.push_back(n);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return out;
    }
    Text dir;
};

}  // namespace

TEST_F(FilesTest, Sha256OfWholeFilesAndTails) {
    put(path(u"empty"), "");
    put(path(u"abc"), "abc");
    EXPECT_EQ(fileSha256(path(u"empty")), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(fileSha256(path(u"abc")), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A file across several 256 KiB blocks, and its tail: the tail's digest equals that of
    // a file holding only those bytes, so the seek and the block loop agree.
    std::string big;
    for (std::size_t i = 0; i < 262144 * 2 + 77; ++i) big += static_cast<char>((i * 131 + i / 7) & 0xFF);
    put(path(u"big"), big);
    put(path(u"big-tail"), big.substr(big.size() - 262144 - 5));
    put(path(u"big-copy"), big);
    EXPECT_EQ(fileSha256(path(u"big")), fileSha256(path(u"big-copy")));
    EXPECT_EQ(fileSha256(path(u"big"), 262144 + 5), fileSha256(path(u"big-tail")));
    EXPECT_EQ(fileSha256(path(u"abc"), 3), fileSha256(path(u"abc")));
    EXPECT_NE(fileSha256(path(u"big"), 1), fileSha256(path(u"big")));

    for (const Text& p : {path(u"missing"), dir}) {
        EXPECT_EQ(failureOf([&] { fileSha256(p); }), u"Datei nicht lesbar: " + p);
    }
    // Asking for more tail than there is file is unreadable, not a hash of something else.
    EXPECT_EQ(failureOf([&] { fileSha256(path(u"abc"), 4); }), u"Datei nicht lesbar: " + path(u"abc"));
}

TEST_F(FilesTest, RequireSha256NamesTheFile) {
    put(path(u"rasenko3.exe"), "abc");
    const Text good = u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_NO_THROW(requireSha256(path(u"rasenko3.exe"), good));
    const Text mismatch = u"Prüfsumme stimmt nicht: rasenko3.exe\nBitte ein neues Profil aus einer sauberen Installation anlegen.";
    Text upper = good;
    upper[0] = u'B';
    for (const Text& expected : {upper, good.substr(0, 63), good + u"0", Text()}) {
        EXPECT_EQ(failureOf([&] { requireSha256(path(u"rasenko3.exe"), expected); }), mismatch);
    }
    EXPECT_EQ(failureOf([&] { requireSha256(path(u"nope.exe"), good); }), u"Datei nicht lesbar: " + path(u"nope.exe"));
}

TEST_F(FilesTest, WriteNewFileIsExclusive) {
    const std::string bytes("R\0F\x01", 4);
    writeNewFile(path(u"new.bin"), bytes.data(), bytes.size());
    EXPECT_EQ(get(path(u"new.bin")), bytes);
    EXPECT_EQ(failureOf([&] { writeNewFile(path(u"new.bin"), "x", 1); }), u"Neue Datei nicht anlegbar: " + path(u"new.bin"));
    EXPECT_EQ(get(path(u"new.bin")), bytes);  // the existing file is left as it was
    writeNewFile(path(u"zero.bin"), nullptr, 0);
    EXPECT_EQ(get(path(u"zero.bin")), "");
    EXPECT_EQ(failureOf([&] { writeNewFile(path(u"no-such-dir\\f"), "x", 1); }),
              u"Neue Datei nicht anlegbar: " + path(u"no-such-dir\\f"));
}

TEST_F(FilesTest, WriteFileAtomicReplacesAndCleansUp) {
    const Text target = path(u"Aktiv.txt");
    writeFileAtomic(target, u"RF-1-2");
    EXPECT_EQ(get(target), std::string("R\0F\0-\0001\0-\0002\0", 12));  // UTF-16LE, no BOM
    put(target, "old contents that are longer");
    writeFileAtomic(target, u"Ä\n");
    EXPECT_EQ(get(target), std::string("\xC4\0\n\0", 4));
    EXPECT_EQ(entries(), std::vector<Text>{u"Aktiv.txt"});  // nothing staged left behind

    // A folder in the target's place makes the replacing rename fail.
    const Text blocked = path(u"blocked");
    ASSERT_TRUE(CreateDirectoryW(wide(blocked).c_str(), nullptr));
    EXPECT_EQ(failureOf([&] { writeFileAtomic(blocked, u"x"); }), u"Profilinformationen konnten nicht gespeichert werden.");
    for (const Text& e : entries()) EXPECT_EQ(e.find(u".tmp-"), Text::npos) << toUtf8(e);
    EXPECT_EQ(entries().size(), 2u);
}
