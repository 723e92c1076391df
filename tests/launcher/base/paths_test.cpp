// The lexical path helpers of the ground floor.
#include "launcher/base/paths.h"

#include <gtest/gtest.h>

using namespace launcher;

namespace {

// A backslash is added only where the folder does not already end in one of the two separators. An
// empty folder gives the bare name; a separator in front of it would turn a relative name into one
// at the drive root.
TEST(PathsTest, SplitAndJoinTreatBothSeparatorsAlike) {
    EXPECT_EQ(joinPath(u"C:\\d", u"e"), u"C:\\d\\e");
    EXPECT_EQ(joinPath(u"C:\\d/", u"e"), u"C:\\d/e");
    EXPECT_EQ(joinPath(u"", u"e"), u"e");
    EXPECT_EQ(parentOf(u"C:\\d/e"), u"C:\\d");
    EXPECT_EQ(parentOf(u"e"), u"");
    EXPECT_EQ(leafOf(u"C:\\a\\b.exe"), u"b.exe");
    EXPECT_EQ(leafOf(u"C:/a/b.exe"), u"b.exe");
    EXPECT_EQ(leafOf(u"b.exe"), u"b.exe");
    EXPECT_EQ(leafOf(u"C:\\a\\"), u"");
}

// The walk up to the drive root: every step a folder of its own, the root the last one.
TEST(PathsTest, EnclosingFolderWalksUpToTheDriveRoot) {
    struct Case {
        const char16_t* path;
        const char16_t* enclosing;   // nullptr: none
    } cases[] = {
        {u"C:\\a\\b", u"C:\\a"},     {u"C:\\a\\b\\", u"C:\\a"},  {u"C:\\a\\\\b", u"C:\\a"},
        {u"C:\\a", u"C:\\"},         {u"C:/a/b", u"C:/a"},       {u"C:\\", nullptr},
        {u"C:\\\\", nullptr},        {u"C:", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.path));
        const auto got = enclosingFolder(c.path);
        if (!c.enclosing) {
            EXPECT_FALSE(got.has_value());
        } else {
            // Stops the test here, because reading an empty optional in the next line would be
            // undefined.
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.enclosing);
        }
    }
    EXPECT_EQ(withoutTrailingSeparators(u"C:\\a\\\\"), u"C:\\a");
    EXPECT_EQ(withoutTrailingSeparators(u"C:\\"), u"C:\\");
    int steps = 0;
    // The loop ends only because the root has no enclosing folder; a root that returned itself
    // would keep it running forever.
    for (std::optional<Text> p = Text(u"C:\\a\\b\\c"); p; p = enclosingFolder(*p)) ++steps;
    EXPECT_EQ(steps, 4);   // c, b, a, root
}

}  // namespace

// A temporary name is the final name, then .part- and two numbers joined by a hyphen. The last
// such ending is the one removed, so x.part-1-2.part-3-4 gives x.part-1-2. Both numbers must be
// there with nothing behind them, and the final name may not be empty.
TEST(PathsTest, TemporaryNamesGiveBackTheirFinalName) {
    EXPECT_EQ(temporaryName(u"a.z", 4242, 987654321012ull), u"a.z.part-4242-987654321012");
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a.z.part-4242-987654321012", u"a.z"},
        {u"x.part-1-2.part-3-4", u"x.part-1-2"},
        {u"a.z.part-1", nullptr},
        {u"a.z.part--1", nullptr},
        {u"a.z.part-1-", nullptr},
        {u"a.z.part-1-2b", nullptr},
        {u".part-1-2", nullptr},
        {u"a.z", nullptr},
    };
    for (const auto& [name, final] : cases) {
        const std::optional<TextView> got = finalNameOfTemporary(name);
        if (final) EXPECT_EQ(got, std::optional<TextView>(final)) << toUtf8(name);
        else EXPECT_FALSE(got.has_value()) << toUtf8(name);
    }
}
