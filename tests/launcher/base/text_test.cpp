/*
 * Checks that text survives the way from UTF-8 to UTF-16 and back, that an invalid byte becomes
 * U+FFFD, and how numbers are written in decimal.
 */
#include "launcher/base/text.h"

#include <gtest/gtest.h>

TEST(Text, Utf8RoundTripAndDecimal) {
    const char* samples[] = {"", "Profil", "Prüfsumme stimmt nicht: ", "RASENKO 3 HD \xE2\x80\x93 Fan Edition",
                             "LPT\xC2\xB3.x", "\xF0\x9F\x98\x80"};
    for (const char* s : samples) EXPECT_EQ(launcher::toUtf8(launcher::fromUtf8(s)), s);
    EXPECT_EQ(launcher::fromUtf8("\xC3\xBC"), u"\u00FC");
    EXPECT_EQ(launcher::fromUtf8("\xFF"), u"\uFFFD");
    EXPECT_EQ(launcher::decimal(0), u"0");
    EXPECT_EQ(launcher::decimal(4984899), u"4984899");
}
