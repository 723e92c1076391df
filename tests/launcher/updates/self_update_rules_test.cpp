// The self-update's platform-free rules: the archive's one layout, where the helper may
// run, the process id it needs, the download's progress and the offer at completion.
#include "launcher/base/require.h"
#include "launcher/updates/feed.h"
#include "launcher/updates/self_update_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace launcher;
using namespace launcher::updates;

namespace {

// Stores v low byte first, so 0x1234 becomes 34 12, the byte order of ZIP headers. It overwrites
// bytes that are already there: operator[] does not grow the vector, so at + 1 must lie below
// b.size(). Bits above the 16th are dropped.
void put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v), b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The low half goes first, so all four bytes are little-endian: 0x04034B50 becomes 50 4B 03 04,
// the "PK" mark of a ZIP member.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF), put16(b, at + 2, v >> 16);
}

// A well-formed archive with an n-byte program.
std::vector<std::uint8_t> archive(std::uint32_t n) {
    // 30 bytes of fixed header, 12 of name, then n of program; archive(1024) has 1066 bytes.
    // Header fields not set below, such as time and date, keep the filler 0x5A.
    std::vector<std::uint8_t> b(30 + 12 + n, 0x5A);
    put32(b, 0, 0x04034B50);
    // Method 0 means stored: the program's bytes lie in the archive unchanged, which is why an
    // offset and a size are enough to find it.
    put16(b, 4, 20), put16(b, 6, 0), put16(b, 8, 0);
    put32(b, 14, 0), put32(b, 18, n), put32(b, 22, n);
    put16(b, 26, 12), put16(b, 28, 0);
    const char name[] = "Launcher.exe";
    // Twelve characters without the closing zero, matching the name length written above.
    std::copy(name, name + 12, b.begin() + 30);
    // 42 = 30 + 12 is the first byte of the program, so n must be at least 2 for both letters to
    // fit.
    b[42] = 'M', b[43] = 'Z';
    return b;
}

// Turns the thrown Failure into a bool and checks its text on the way. An exception of another
// type is not caught here and fails the calling test.
bool malformed(const std::vector<std::uint8_t>& b) {
    try {
        locateArchiveProgram(b.data(), b.size());
        return false;
    } catch (const Failure& f) {
        EXPECT_EQ(f.text, u"Ungültige Versionsangaben");
        return true;
    }
}

}  // namespace

TEST(SelfUpdateArchive, LocatesTheProgramOfTheOneLayout) {
    // 1024 is the smallest size accepted; 1023 is among the refused cases below.
    for (std::uint32_t n : {1024u, 5000u}) {
        auto b = archive(n);
        b.insert(b.end(), 100, 0);  // what follows the member (central directory) is not read
        ArchiveProgram p = locateArchiveProgram(b.data(), b.size());
        EXPECT_EQ(p.offset, 42u);
        EXPECT_EQ(p.size, n);
    }
}

TEST(SelfUpdateArchive, RefusesEveryOtherLayout) {
    struct Case {
        const char* what;
        // Each function changes a good archive of 2048 program bytes in place. "header cut" leaves
        // 41 bytes, one less than header and name need, and "shorter than announced" leaves 2047
        // of the 2048 bytes.
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    } cases[] = {
        {"signature", [](auto& b) { b[0] = 'Q'; }},
        {"flags", [](auto& b) { put16(b, 6, 8); }},
        {"deflated", [](auto& b) { put16(b, 8, 8); }},
        {"sizes differ", [](auto& b) { put32(b, 22, 2000); }},
        {"name length", [](auto& b) { put16(b, 26, 11); }},
        {"extra field", [](auto& b) { put16(b, 28, 4); }},
        {"other name", [](auto& b) { b[30] = 'l'; }},
        {"no MZ", [](auto& b) { b[42] = 'P'; }},
        {"shorter than announced", [](auto& b) { b.pop_back(); }},
        {"too small", [](auto& b) { b = archive(1023); }},
        {"too large", [](auto& b) { put32(b, 18, 33554433), put32(b, 22, 33554433); }},
        {"header cut", [](auto& b) { b.resize(41); }},
    };
    for (const Case& c : cases) {
        // A fresh archive for each case, so that no earlier change can be the reason for a
        // refusal.
        auto b = archive(2048);
        c.spoil(b);
        EXPECT_TRUE(malformed(b)) << c.what;
    }
    // The largest program the layout allows is accepted.
    std::vector<std::uint8_t> big = archive(33554432);
    // 33554432 is 32 MiB, and one byte more is refused above. The buffer has to be this large in
    // full, since an archive shorter than its announced size is refused too.
    EXPECT_EQ(locateArchiveProgram(big.data(), big.size()).size, 33554432u);
}

TEST(SelfUpdateHelper, RunsOnlyFromAFolderDirectlyInUpdates) {
    const Text data = u"C:\\users\\u\\AppData\\Local\\Rasenko3-HD-Fan";
    struct { const char16_t* own; bool valid; } cases[] = {
        {u"C:\\users\\u\\AppData\\Local\\Rasenko3-HD-Fan\\Updates\\v0.7.3-1\\Update-Helfer.exe", true},
        {u"c:\\USERS\\u\\appdata\\local\\rasenko3-hd-fan\\updates\\v0.7.3-1\\update-helfer.EXE", true},
        {u"C:\\users\\u\\AppData\\Local\\Rasenko3-HD-Fan\\Updates\\Update-Helfer.exe", false},
        {u"C:\\users\\u\\AppData\\Local\\Rasenko3-HD-Fan\\Updates\\a\\b\\Update-Helfer.exe", false},
        {u"C:\\users\\u\\Downloads\\Updates\\v0.7.3-1\\Update-Helfer.exe", false},
        {u"C:\\users\\u\\AppData\\Local\\Rasenko3-HD-Fan\\Updates\\v0.7.3-1\\Rasenko3-HD-Fan-Edition.exe", false},
        {u"Z:\\tmp\\Update-Helfer.exe", false},
    };
    // Valid means: exactly one folder between Updates and the file, the data folder in front and
    // the helper's own file name, all compared without regard to case.
    for (auto c : cases) EXPECT_EQ(helperLocationValid(c.own, data), c.valid) << toUtf8(c.own);
}

TEST(SelfUpdateHelper, ApplyModeNeedsAProcessId) {
    // Zero is the one value refused here; the largest 32-bit number still passes.
    EXPECT_THROW(requireLauncherProcessId(0), Failure);
    EXPECT_NO_THROW(requireLauncherProcessId(1));
    EXPECT_NO_THROW(requireLauncherProcessId(4294967295u));
}

TEST(SelfUpdateHelper, TrustsOnlyTheFolderMadeForItsFeed) {
    Feed f;
    f.launcher = u"0.7.3";
    // The largest 64-bit number must appear with all its 20 digits.
    EXPECT_EQ(updateFolderName(u"0.7.3", 18446744073709551615ull), u"v0.7.3-18446744073709551615");
    EXPECT_TRUE(updateFolderFitsFeed(u"v0.7.3-123", f));
    // The version has to end at the dash: "v0.7.31-123" also begins with "v0.7.3" but belongs to
    // another version.
    EXPECT_FALSE(updateFolderFitsFeed(u"v0.7.31-123", f));
    EXPECT_FALSE(updateFolderFitsFeed(u"v0.7.4-123", f));
    EXPECT_FALSE(updateFolderFitsFeed(u"0.7.3-123", f));
    f.launcher.clear();
    // An empty version would make "v-" the expected beginning, which "v-1" has; it must be refused
    // all the same.
    EXPECT_FALSE(updateFolderFitsFeed(u"v-1", f));
}

TEST(SelfUpdateDownload, ProgressOfLargeArchivesDoesNotWrap) {
    // 46,684,427 × 92 passes 2^32: a 32-bit product would show a small number here.
    struct { std::uint64_t received, total; int progress; } cases[] = {
        {0, 1000, 0},           {500, 1000, 46},          {1000, 1000, 92},
        {33554432, 33554432, 92}, {46684427, 50000000, 85}, {4294967295u, 4294967295u, 92},
        {5, 0, 0},
    };
    // The share is scaled to 92, not 100, and rounded down: 500 × 92 / 1000 = 46. A total of 0
    // gives 0 instead of a division by zero.
    for (auto c : cases) EXPECT_EQ(downloadProgress(c.received, c.total), c.progress) << c.received;
}

TEST(SelfUpdateDownload, OfferMustStillHoldAtCompletion) {
    Feed f;
    f.hd = u"1.0.28.1";
    f.balancing = u"1.2";
    EXPECT_NO_THROW(requireOfferStillValid(f, false, true));
    // The first row holds the lowest versions that pass, 1.0.20 and 0.5; 1.0.19 or 0.4 alone is
    // enough to refuse. So is a running game flag, a withdrawn offer or an empty version.
    struct { const char16_t* hd; const char16_t* balancing; bool running, offered; bool valid; } cases[] = {
        {u"1.0.20", u"0.5", false, true, true},  {u"1.0.19", u"1.2", false, true, false},
        {u"1.0.28", u"0.4", false, true, false}, {u"1.0.28", u"1.2", true, true, false},
        {u"1.0.28", u"1.2", false, false, false}, {u"", u"1.2", false, true, false},
    };
    for (auto c : cases) {
        f.hd = c.hd, f.balancing = c.balancing;
        // Stays true unless the call throws a Failure.
        bool valid = true;
        try {
            requireOfferStillValid(f, c.running, c.offered);
        } catch (const Failure& e) {
            EXPECT_EQ(e.text, u"Das Angebot ist nicht mehr gültig.");
            valid = false;
        }
        EXPECT_EQ(valid, c.valid) << toUtf8(c.hd) << " " << toUtf8(c.balancing);
    }
}
