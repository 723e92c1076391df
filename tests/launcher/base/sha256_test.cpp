// SHA-256 in memory: published test vectors, both engines agreeing on every length
// around the block and padding boundaries, and the result not depending on how the
// input is split into updates.
#include "launcher/base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace launcher;

namespace {

// A fixed seed makes the bytes the same on every run. They are taken from the upper bits, since
// the low bits of such a generator repeat after very few steps.
std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    std::uint32_t x = 0x12345678;
    for (auto& c : b) {
        x = x * 1103515245 + 12345;
        c = static_cast<std::uint8_t>(x >> 23);
    }
    return b;
}

const Sha256::Engine kEngines[] = {Sha256::Engine::Portable, Sha256::Engine::Instructions};

}  // namespace

// The third message has 56 bytes, so its padding spills into a second block. The million letters
// fill exactly 15625 blocks, which leaves the padding a block of its own.
TEST(Sha256, PublishedVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        for (auto e : kEngines) EXPECT_EQ(sha256Hex(c.input.data(), c.input.size(), e), c.digest) << c.input.size();
    // No data at all, as an empty byte vector hands it over (the sanitizers watch memcpy).
    for (auto e : kEngines) EXPECT_EQ(sha256Hex(nullptr, 0, e), cases[0].digest);
}

TEST(Sha256, EnginesAgreeAroundBlockBoundaries) {
    // Without the instructions both sides of the comparison would run the portable code and agree
    // without proving anything.
    if (!hasShaInstructions()) GTEST_SKIP() << "processor without SHA instructions: only the portable engine runs";
    // Makes sure the requested engine is really the one in use before the two are compared.
    EXPECT_EQ(Sha256(Sha256::Engine::Instructions).engine(), Sha256::Engine::Instructions);
    const auto data = pattern(1 << 20);
    std::vector<std::size_t> lengths;
    // 0 to 200 runs through more than three blocks of 64, so every fill level of the last block
    // occurs at least three times.
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (std::size_t n : {255u, 256u, 257u, 4095u, 4096u, 65537u, 1u << 20}) lengths.push_back(n);
    for (std::size_t n : lengths)
        EXPECT_EQ(sha256Hex(data.data(), n, Sha256::Engine::Instructions), sha256Hex(data.data(), n, Sha256::Engine::Portable))
            << n;
}

TEST(Sha256, UpdatesInAnyPiecesGiveTheSameDigest) {
    const auto data = pattern(5000);
    for (auto e : kEngines) {
        const std::string whole = sha256Hex(data.data(), data.size(), e);
        for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 1000u}) {
            Sha256 h(e);
            // The minimum shortens the last piece: 5000 bytes in pieces of 64 are 78 full ones and
            // a rest of 8. Sizes such as 63 and 65 shift against the block boundary with every
            // call, while 64 stays aligned.
            for (std::size_t at = 0; at < data.size(); at += piece) h.update(data.data() + at, std::min(piece, data.size() - at));
            EXPECT_EQ(hexOf(h.finish()), whole) << piece;
        }
    }
}
