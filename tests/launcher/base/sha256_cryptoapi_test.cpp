// The launcher's SHA-256 engines and its file digest give what CryptoAPI gives, on a table of lengths around
// the block and padding boundaries and on the large files of the test world.
#include "launcher/base/files.h"
#include "launcher/base/sha256.h"

#include "tests/support/test_env.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

using namespace launcher;

namespace {

// The result stays at the failure text until every CryptoAPI call has succeeded. That text can
// never equal a hex digest, so a failing reference shows up as a mismatch.
std::string cryptoApiSha256(const std::vector<std::uint8_t>& data) {
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    std::string out = "(failed)";
    if (CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        if (CryptCreateHash(prov, CALG_SHA_256, 0, 0, &hash)) {
            BYTE d[32];
            DWORD len = 32;
            if (CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0) &&
                CryptGetHashParam(hash, HP_HASHVAL, d, &len, 0)) {
                Sha256::Digest digest;
                std::copy(d, d + 32, digest.begin());
                out = hexOf(digest);
            }
            CryptDestroyHash(hash);
        }
        CryptReleaseContext(prov, 0);
    }
    return out;
}

}  // namespace

TEST(Sha256AgainstCryptoApi, TableOfLengths) {
    std::vector<std::uint8_t> data((1 << 20) + 3);
    // The product alone repeats every 256 bytes; the shifted term changes the values every 512
    // bytes. Bytes 0 and 256 are both 0, but byte 512 is 1, so mixed-up blocks further apart
    // change the digest.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    // Padding needs one marker byte and eight length bytes in a block of 64: 55 bytes just fit, 56
    // need another block. 119 and 120 repeat that step one block later, and 262145 is one byte
    // over 256 KiB.
    for (std::size_t n : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 4096u, 262145u, (1u << 20) + 3}) {
        const std::vector<std::uint8_t> input(data.begin(), data.begin() + n);
        const std::string expected = cryptoApiSha256(input);
        EXPECT_EQ(sha256Hex(input.data(), n, Sha256::Engine::Portable), expected) << n;
        EXPECT_EQ(sha256Hex(input.data(), n, Sha256::Engine::Instructions), expected) << n;
    }
}

TEST(Sha256AgainstCryptoApi, LargeFilesOfTheWorld) {
    const auto world = r3test::binaryDir() / "world" / "installations";
    for (const char* f : {"gog/rasenko3.exe", "cd/rasenko3.exe", "gog/Archives/grafik.cpr"}) {
        const auto path = world / f;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        const std::string viaCryptoApi = cryptoApiSha256(bytes);
        // No engine is named here, so this checks whichever one the default selects.
        EXPECT_EQ(sha256Hex(bytes.data(), bytes.size()), viaCryptoApi) << f;
        // The file digest reads in blocks of 256 KiB; its tail mode hashes the last bytes.
        EXPECT_EQ(toUtf8(fileSha256(fromUtf8(path.string()))), viaCryptoApi) << f;
        // Takes one byte more than a third of the file: of 900 bytes the last 301, starting at
        // offset 599. The file must not be empty, or the range would begin before its first byte.
        const std::vector<std::uint8_t> last(bytes.end() - static_cast<std::ptrdiff_t>(bytes.size() / 3 + 1), bytes.end());
        EXPECT_EQ(toUtf8(fileSha256(fromUtf8(path.string()), last.size())), cryptoApiSha256(last)) << f;
    }
}
