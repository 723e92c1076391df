// The rules of the window's D6.1 commands on the host: the name of a new test profile,
// which profiles count as D6.1 profiles and the module row that follows from it.
#include "launcher/app/d61_rules.h"
#include "launcher/app/view_rules.h"

#include <gtest/gtest.h>

using namespace launcher;

namespace {

std::vector<Profile> named(std::initializer_list<const char16_t*> names) {
    std::vector<Profile> out;
    for (const char16_t* n : names) {
        Profile p;
        p.name = n;
        out.push_back(p);
    }
    return out;
}

TEST(D61Rules, TestProfileNameTakesTheSmallestFreeNumberFromTwo) {
    struct Case {
        const char* what;
        std::vector<Profile> listed;
        const char16_t* expected;
    } cases[] = {
        {"none", {}, u"Bundesliga D6.1 (Test)"},
        {"others only", named({u"Karriere 1", u"Bundesliga D6.1"}), u"Bundesliga D6.1 (Test)"},
        {"taken", named({u"Bundesliga D6.1 (Test)"}), u"Bundesliga D6.1 (Test) 2"},
        {"taken in other letter case", named({u"BUNDESLIGA d6.1 (test)"}), u"Bundesliga D6.1 (Test) 2"},
        // "1" is never offered; a gap is filled before the numbers above it.
        {"gap", named({u"Bundesliga D6.1 (Test)", u"Bundesliga D6.1 (Test) 2", u"bundesliga d6.1 (test) 4"}),
         u"Bundesliga D6.1 (Test) 3"},
        {"numbered ones without the plain one", named({u"Bundesliga D6.1 (Test) 2"}), u"Bundesliga D6.1 (Test)"},
        {"run", named({u"Bundesliga D6.1 (Test) 3", u"Bundesliga D6.1 (Test)", u"Bundesliga D6.1 (Test) 2"}),
         u"Bundesliga D6.1 (Test) 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Text name = d61TestProfileName(c.listed);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), 32u) << "a name the profile record accepts";
    }
}

// A profile without the flag whose program is the D6.1 one counts as a D6.1 profile, in the
// module row too; an empty digest is not that program.
TEST(D61Rules, TheD61ProgramMakesAD61Profile) {
    const Text r1 = referenceDigest(kRefD61Exe);
    ASSERT_EQ(r1.size(), 64u) << "the world's build data carry the digest";
    Profile plain;
    plain.exeDigest = Text(64, u'a');
    Profile flagged = plain;
    flagged.d61 = flagged.workshop = true;
    Profile byProgram = plain;
    byProgram.exeDigest = r1;
    Profile empty = plain;
    empty.exeDigest.clear();
    EXPECT_FALSE(isD61Profile(plain));
    EXPECT_TRUE(isD61Profile(flagged));
    EXPECT_TRUE(isD61Profile(byProgram));
    EXPECT_FALSE(isD61Profile(empty));
    EXPECT_EQ(moduleStatusText(2, &plain), u"Experimentell");
    EXPECT_EQ(moduleStatusText(2, &flagged), u"D6.1 aktiv");
    EXPECT_EQ(moduleStatusText(2, &byProgram), u"D6.1 aktiv");
    EXPECT_EQ(moduleStatusText(2, nullptr), u"Experimentell");
}

TEST(D61Rules, CopyQuestionQuotesTheSourceName) {
    EXPECT_EQ(d61CopyQuestion(u"Meine Karriere"), u"Neue D6.1-Kopie von „Meine Karriere“ ohne Spielstände erstellen?");
}

}  // namespace
