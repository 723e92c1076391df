/*
 * Checks the build data's row parser and hex conversion on small literal inputs, then looks up a
 * real key blob and names that do not exist. The last test thus depends on the build data linked
 * into the program.
 */
#include "builddata/build_data.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildData, RowsSkipCommentsBlankLinesAndCarriageReturns) {
    auto rows = build_data::parseRows("# comment\n\nalpha\t1\t2\r\nbeta\n\t\tx\nlast\tno-newline");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].fields, (std::vector<std::string_view>{"alpha", "1", "2"}));
    EXPECT_EQ(rows[1].fields, (std::vector<std::string_view>{"beta"}));
    // Empty fields are kept, so a table can leave a column blank.
    EXPECT_EQ(rows[2].fields, (std::vector<std::string_view>{"", "", "x"}));
    EXPECT_EQ(rows[3].field(1), "no-newline");
    // Reading past the last column yields an empty text, not an error.
    EXPECT_EQ(rows[3].field(7), "");
}

TEST(BuildData, HexBytes) {
    EXPECT_EQ(build_data::hexBytes("00ff7Aa0"), (std::vector<std::uint8_t>{0x00, 0xff, 0x7a, 0xa0}));
    EXPECT_FALSE(build_data::hexBytes("abc"));
    EXPECT_FALSE(build_data::hexBytes("0g"));
    // Empty input is a valid result of no bytes, unlike the odd length and the bad digit above.
    EXPECT_TRUE(build_data::hexBytes("")->empty());
    const std::vector<std::uint8_t> bytes{0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(build_data::hexText(bytes), "000fa0ff");
    EXPECT_EQ(build_data::hexBytes(build_data::hexText(bytes)), bytes);
}

TEST(BuildData, LauncherPublicKeyIsA404ByteRsa1Blob) {
    auto hex = build_data::value("keys", "launcher_public_key");
    ASSERT_TRUE(hex);
    auto blob = build_data::hexBytes(*hex);
    ASSERT_TRUE(blob);
    // Must stop the test on failure, since std::equal below reads 20 bytes of the blob unchecked.
    ASSERT_EQ(blob->size(), 404u);
    const std::uint8_t header[] = {0x06, 0x02, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 'R', 'S', 'A', '1',
                                   0x00, 0x0C, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00};
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), blob->begin()));
    EXPECT_FALSE(build_data::value("keys", "no such key"));
    EXPECT_EQ(build_data::table("no such table"), nullptr);
}

}  // namespace
