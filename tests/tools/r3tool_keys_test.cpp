/*
 * Exercises the r3tool key functions on real files. One test makes a fresh key, signs a body and
 * verifies it; the other checks that the stored test key, the public blob in the build data and
 * the sample signature belong together. The r3tool calls return an error text, empty on success,
 * and hand their results back through reference parameters.
 */
#include "builddata/build_data.h"
#include "tests/support/test_env.h"
#include "tools/r3tool/keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

r3tool::Bytes readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Takes the first whitespace-delimited word, so a trailing newline is ignored; text that hexBytes
// rejects becomes empty bytes.
r3tool::Bytes readHex(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string hex;
    in >> hex;
    return build_data::hexBytes(hex).value_or(r3tool::Bytes{});
}

TEST(R3tool, KeygenSignVerifyRoundTrip) {
    auto dir = std::filesystem::temp_directory_path() / "r3tool-keys-test";
    std::filesystem::create_directories(dir);
    auto pem = (dir / "k.pem").string(), blobPath = (dir / "k.blob").string();
    ASSERT_EQ(r3tool::generateKey(pem, blobPath), "");
    auto blob = readAll(blobPath);
    ASSERT_EQ(blob.size(), 404u);
    r3tool::Bytes again;
    ASSERT_EQ(r3tool::publicBlobOfPem(pem, again), "");
    EXPECT_EQ(again, blob);

    r3tool::Bytes body{'R', '3', 'H', 'D', '\n'}, sig;
    ASSERT_EQ(r3tool::signBody(pem, body, sig), "");
    ASSERT_EQ(sig.size(), 384u);
    bool ok = false;
    ASSERT_EQ(r3tool::verifyBody(blob, body, sig, ok), "");
    EXPECT_TRUE(ok);
    // A mismatch is not an error: verifyBody still returns an empty text and must itself reset ok,
    // which is true from the check above.
    body[0] = 'X';
    ASSERT_EQ(r3tool::verifyBody(blob, body, sig, ok), "");
    EXPECT_FALSE(ok);
    std::filesystem::remove_all(dir);
}

TEST(R3tool, TestWorldKeyMatchesTheBuildDataBlobAndSample) {
    auto world = r3test::sourceDir() / "testworld";
    r3tool::Bytes blob;
    ASSERT_EQ(r3tool::publicBlobOfPem((world / "keys" / "test-signing-key.pem").string(), blob), "");
    EXPECT_EQ(blob, *build_data::hexBytes(*build_data::value("keys", "launcher_public_key")));
    bool ok = false;
    ASSERT_EQ(r3tool::verifyBody(blob, readAll(world / "samples" / "sample-body.txt"),
                                 readHex(world / "samples" / "sample-body.sig.hex"), ok), "");
    EXPECT_TRUE(ok);
}

}  // namespace
