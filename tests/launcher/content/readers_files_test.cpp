// The readers' file ends under Wine: exact and whole reads, replacing writes and the
// block reader writing into a folder.
#include "launcher/base/files.h"
#include "launcher/base/require.h"
#include "launcher/content/readers_files.h"
#include "launcher/profiles/file_seam.h"
#include "tests/launcher/content/pack_fixtures.h"
#include "tests/support/failure.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace launcher;
using r3test::failureOf;
namespace fs = std::filesystem;

namespace {

// Empties the folder first, so files left by an earlier run cannot affect a result. Each test
// needs its own name, or it would wipe another test's files.
Text folderFor(const char* name) {
    fs::path p = r3test::binaryDir() / "readers-files" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return fromWide(p.wstring());
}

// Writes without the launcher's own functions, so the tests do not lean on the code they check.
// The temporary stream closes at the end of the statement, and the file is complete when put
// returns.
void put(const Text& path, const Bytes& b) {
    std::ofstream(fs::path(wide(path)), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file that cannot be opened reads as empty Bytes, so a comparison with real content then fails.
Bytes get(const Text& path) {
    std::ifstream in(fs::path(wide(path)), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ReaderFiles, ExactAndWholeReads) {
    Text dir = folderFor("reads");
    // The two sizes lie on either side of readFileWhole's lower bound: 385 bytes are read below,
    // 384 are refused.
    Text f384 = joinPath(dir, u"a.r3mod"), f385 = joinPath(dir, u"b.r3mod"), sub = joinPath(dir, u"sub");
    put(f384, r3test::pattern(384));
    put(f385, r3test::pattern(385));
    CreateDirectoryW(wide(sub).c_str(), nullptr);
    EXPECT_EQ(readFileExact(f385, 385), r3test::pattern(385));
    const Text missing = joinPath(dir, u"none.bin");
    // One byte too few, one too many, no file and a folder all end in the same message with the
    // path appended. The folder is asked for with size 0, so an empty result cannot pass for
    // success.
    for (auto [path, size] : {std::pair{f385, 384ull}, {f385, 386ull}, {missing, 1ull}, {sub, 0ull}})
        EXPECT_EQ(failureOf([&] { readFileExact(path, size); }), u"Falsche Dateigröße oder Lesefehler: " + path) << toUtf8(path);
    EXPECT_EQ(failureOf([&] { readFileExact(u"relative\\x.bin", 1); }), u"Falsche Dateigröße oder Lesefehler: relative\\x.bin");

    EXPECT_EQ(readFileWhole(f385).size(), 385u);
    const std::u16string bad = u"Unpassendes oder beschädigtes Mod-Paket.";
    // Unlike readFileExact, readFileWhole reports a fixed text without the path.
    for (const Text& p : {f384, missing, sub}) EXPECT_EQ(failureOf([&] { readFileWhole(p); }), bad) << toUtf8(p);
}

TEST(ReaderFiles, ReplacingWrites) {
    Text dir = folderFor("writes");
    Text file = joinPath(dir, u"gl.cfg"), folder = joinPath(dir, u"Spiel");
    writeFileReplacing(file, r3test::bytesOf("neu"));
    EXPECT_EQ(get(file), r3test::bytesOf("neu"));
    writeFileReplacing(file, r3test::bytesOf("ersetzt"));
    EXPECT_EQ(get(file), r3test::bytesOf("ersetzt"));
    writeFileReplacingQuietly(file, r3test::bytesOf("leise"));
    EXPECT_EQ(get(file), r3test::bytesOf("leise"));

    // A folder that already has the target's name makes both writers fail, each with its own
    // message: only the quiet form names the path.
    CreateDirectoryW(wide(folder).c_str(), nullptr);
    EXPECT_EQ(failureOf([&] { writeFileReplacing(folder, r3test::bytesOf("x")); }), u"Datei im neuen Profil gesperrt.");
    EXPECT_EQ(failureOf([&] { writeFileReplacingQuietly(folder, r3test::bytesOf("x")); }), u"Neue Datei nicht anlegbar: " + folder);
    // A file held open without delete sharing cannot be replaced.
    HANDLE held = CreateFileW(wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(failureOf([&] { writeFileReplacing(file, r3test::bytesOf("x")); }), u"Datei im neuen Profil gesperrt.");
    CloseHandle(held);
    // The refused write must leave the earlier content whole, neither emptied nor half written.
    EXPECT_EQ(get(file), r3test::bytesOf("leise"));
}

TEST(ReaderFiles, BlocksIntoAFolder) {
    Text dir = folderFor("blocks");
    Bytes a = r3test::pattern(700, 1), b = r3test::pattern(900, 2);
    Bytes blockA = a, blockB = b;
    blockA = r3test::zlibOf(a);
    // A stored block is one method byte followed by the packed stream: 1 stands before zlib data,
    // 2 before bzip2 data.
    blockA.insert(blockA.begin(), 1);
    blockB = r3test::bzipOf(b);
    blockB.insert(blockB.begin(), 2);
    Bytes container = r3test::bytesOf("BANNER");
    container.insert(container.end(), blockA.begin(), blockA.end());
    container.insert(container.end(), blockB.begin(), blockB.end());

    // The digests the table would carry, taken from the plain data.
    Text scratch = joinPath(dir, u"scratch");
    put(scratch, a);
    std::string shaA = toUtf8(fileSha256(scratch));
    put(scratch, b);
    std::string shaB = toUtf8(fileSha256(scratch));
    DeleteFileW(wide(scratch).c_str());

    // Block A starts at 6, right behind the six letters of BANNER, and block B follows it without
    // a gap. The stored lengths in the table include the method byte.
    std::uint32_t offB = static_cast<std::uint32_t>(6 + blockA.size());
    std::vector<BlockEntry> entries = {
        {u"bande1.bmp", 6, static_cast<std::uint32_t>(blockA.size()), 700, shaA},
        {u"bande2.bmp", offB, static_cast<std::uint32_t>(blockB.size()), 900, shaB},
    };
    BlockMessages msg;
    msg.cannotUnpack = u"Banner nicht entpackbar.";
    msg.incomplete = u"Banner unvollständig.";
    put(joinPath(dir, u"bande1.bmp"), r3test::bytesOf("old"));  // replaced
    readBlocksIntoFolder(container, entries, dir, msg);
    EXPECT_EQ(get(joinPath(dir, u"bande1.bmp")), a);
    EXPECT_EQ(get(joinPath(dir, u"bande2.bmp")), b);

    // Block B still unpacks to its 900 bytes, so only the digest comparison can refuse it.
    entries[1].sha256 = shaA;
    auto err = failureOf([&] { readBlocksIntoFolder(container, entries, dir, msg); });
    ASSERT_TRUE(err);
    // rfind with position 0 tests for a prefix, so whatever follows the file name in the message
    // is left open.
    EXPECT_EQ(err->rfind(u"Prüfsumme stimmt nicht: bande2.bmp", 0), 0u) << toUtf8(*err);
}
