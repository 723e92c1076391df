// CryptoAPI as the launcher uses it, against files made by r3tool on the build machine:
// the test world's sample body, its signature and its SHA-256 digest.
#include "builddata/build_data.h"
#include "tests/support/test_env.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Binary mode keeps CR LF pairs untouched, which matters because signature and digest cover the
// exact bytes. A file that can't be opened gives an empty vector, not an error.
std::vector<BYTE> readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reading one word with >> leaves a trailing newline out of the hex text. Text that hexBytes
// rejects comes back as an empty vector, which the caller's size check then catches.
std::vector<BYTE> readHex(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string hex;
    in >> hex;
    auto bytes = build_data::hexBytes(hex);
    return bytes ? std::vector<BYTE>(bytes->begin(), bytes->end()) : std::vector<BYTE>{};
}

// Owns a CryptoAPI context without a key container, enough for hashing and for checking with a
// public key. If acquiring fails, h stays 0 and the destructor releases nothing.
struct Provider {
    HCRYPTPROV h = 0;
    Provider() { CryptAcquireContextW(&h, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT); }
    ~Provider() { if (h) CryptReleaseContext(h, 0); }
};

// Takes the signature by value because it is reversed in place; the caller's copy stays in file
// order for the next call.
bool verify(const std::vector<BYTE>& body, std::vector<BYTE> sig) {
    auto blob = build_data::hexBytes(*build_data::value("keys", "launcher_public_key"));
    Provider prov;
    if (!prov.h) return false;
    HCRYPTKEY key = 0;
    HCRYPTHASH hash = 0;
    // The chain stops at the first failing call, so handles not reached stay 0 and the cleanup
    // below skips them.
    bool ok = CryptImportKey(prov.h, blob->data(), static_cast<DWORD>(blob->size()), 0, 0, &key) &&
              CryptCreateHash(prov.h, CALG_SHA_256, 0, 0, &hash) &&
              CryptHashData(hash, body.data(), static_cast<DWORD>(body.size()), 0);
    std::reverse(sig.begin(), sig.end());  // big-endian on file, little-endian for CryptoAPI
    ok = ok && CryptVerifySignatureW(hash, sig.data(), static_cast<DWORD>(sig.size()), key, nullptr, 0);
    // Hash and key go before prov, whose destructor releases the context they belong to on return.
    if (hash) CryptDestroyHash(hash);
    if (key) CryptDestroyKey(key);
    return ok;
}

TEST(CryptoSmoke, VerifiesR3toolSignatureAndRefusesAChangedByte) {
    auto dir = r3test::sourceDir() / "testworld" / "samples";
    auto body = readAll(dir / "sample-body.txt");
    auto sig = readHex(dir / "sample-body.sig.hex");
    ASSERT_FALSE(body.empty());
    // 384 bytes are 3072 bits, the length of a signature from a 3072-bit RSA key.
    ASSERT_EQ(sig.size(), 384u);
    EXPECT_TRUE(verify(body, sig));
    // Flips one bit in the middle and keeps the length, so the refusal comes from the content
    // alone.
    body[body.size() / 2] ^= 1;
    EXPECT_FALSE(verify(body, sig));
}

TEST(CryptoSmoke, Sha256OfAFile) {
    auto body = readAll(r3test::sourceDir() / "testworld" / "samples" / "sample-body.txt");
    Provider prov;
    ASSERT_TRUE(prov.h);
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(prov.h, CALG_SHA_256, 0, 0, &hash));
    ASSERT_TRUE(CryptHashData(hash, body.data(), static_cast<DWORD>(body.size()), 0));
    BYTE digest[32];
    DWORD len = sizeof digest;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &len, 0));
    CryptDestroyHash(hash);
    char hex[65] = {};
    // Two digits and a NUL go out per byte; the last round writes hex[62] to hex[64], the end of
    // the buffer.
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    std::ifstream expected(r3test::sourceDir() / "testworld" / "samples" / "sample-body.sha256");
    std::string want;
    expected >> want;
    EXPECT_EQ(std::string(hex), want);
}

}  // namespace
