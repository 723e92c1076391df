#include "shim/diag/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Crc32Zip, KnownValuesAndContinuation) {
    EXPECT_EQ(crc32_zip("", 0), 0u);
    EXPECT_EQ(crc32_zip("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_zip("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    // A region checked in pieces gives the value of the whole.
    EXPECT_EQ(crc32_zip("6789", 4, crc32_zip("12345", 5)), 0xCBF43926u);
}
