// The launcher's one rule for names that differ only in letter case, on the host under the
// sanitizers and under Wine, where it is checked against Windows' own ordinal comparison.
#include "launcher/base/name_case.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

using namespace launcher;

namespace {

TEST(NameCaseTest, FoldsWhatWindowsFoldsPerCodeUnit) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool same;
    } cases[] = {
        {u"Profil 1", u"PROFIL 1", true},
        {u"Müller", u"MÜLLER", true},
        {u"ÿ", u"Ÿ", true},                          // U+00FF folds outside Latin-1 (U+0178)
        {u"Łódź", u"ŁÓDŹ", true},                    // Latin Extended-A
        {u"Ελλάδα", u"ΕΛΛΆΔΑ", true},                 // Greek
        {u"Спартак", u"СПАРТАК", true},               // Cyrillic
        {u"ǆ", u"Ǆ", true},
        // One-way mappings stay apart, as in Windows' table: the upper-case letter has
        // another lower case of its own.
        {u"ς", u"Σ", false},                          // final sigma (Σ is σ's)
        {u"µ", u"Μ", false},                          // micro sign (Μ is μ's)
        {u"ı", u"I", false},                          // dotless i
        {u"ſ", u"S", false},                          // long s
        {u"ǅ", u"Ǆ", false},                          // title-case digraph
        {u"straße", u"STRASSE", false},               // no expansion: one unit stays one unit
        {u"ß", u"ẞ", false},                          // U+1E9E is upper case already
        {u"K", u"\u212A", false},                     // Kelvin sign only folds down, never up
        {u"\U0001F600", u"\U0001F600", true},         // surrogates compare as they are
        {u"\U00010428", u"\U00010400", false},        // Deseret: outside the code-unit rule
        {u"Profil", u"Profil ", false},
        {u"", u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.a) + " / " + toUtf8(c.b));
        EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same);
        EXPECT_EQ(foldedName(c.a) == foldedName(c.b), c.same);
    }
    EXPECT_EQ(foldedName(u"wappen.bmp"), u"WAPPEN.BMP");
    EXPECT_EQ(upperCaseUnit(u'ÿ'), u'Ÿ');
    EXPECT_EQ(upperCaseUnit(char16_t{0xD83D}), char16_t{0xD83D});
}

#ifdef _WIN32
// Every code unit against CompareStringOrdinal: each one is equal to its fold, and the
// folds, taken in ascending order, compare strictly ascending there too. Together that
// makes Windows' classes of equal names exactly ours.
TEST(NameCaseTest, AgreesWithCompareStringOrdinalOnEveryCodeUnit) {
    auto compare = [](char16_t a, char16_t b) {
        const wchar_t x = static_cast<wchar_t>(a), y = static_cast<wchar_t>(b);
        return CompareStringOrdinal(&x, 1, &y, 1, TRUE);
    };
    std::vector<bool> isFold(0x10000, false);
    int unequal = 0;
    for (unsigned c = 0; c < 0x10000; ++c) {
        const char16_t u = upperCaseUnit(static_cast<char16_t>(c));
        isFold[u] = true;
        if (compare(static_cast<char16_t>(c), u) != CSTR_EQUAL && ++unequal <= 20)
            ADD_FAILURE() << std::hex << "U+" << c << " is not equal to its fold U+" << unsigned(u);
    }
    EXPECT_EQ(unequal, 0);
    int unordered = 0;
    char16_t previous = 0;
    bool first = true;
    for (unsigned c = 0; c < 0x10000; ++c) {
        if (!isFold[c]) continue;
        if (!first && compare(previous, static_cast<char16_t>(c)) != CSTR_LESS_THAN && ++unordered <= 20)
            ADD_FAILURE() << std::hex << "folds U+" << unsigned(previous) << " and U+" << c << " compare equal";
        previous = static_cast<char16_t>(c);
        first = false;
    }
    EXPECT_EQ(unordered, 0);
}
#endif

}  // namespace
