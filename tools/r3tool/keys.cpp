/*
 * Converts RSA keys between PEM and the CryptoAPI blob, and signs and checks byte strings through
 * OpenSSL. Results come back through reference parameters, while the returned string carries an
 * error text and is empty on success. A key from a PEM file passes through one loader, and both
 * ways of making a blob share one builder that also enforces key size and exponent. Verification
 * takes the opposite path and rebuilds an OpenSSL key from the blob's bytes.
 */
#include "tools/r3tool/keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace r3tool {
namespace {

// 3072 bits / 8. The signature has the same length as the modulus.
constexpr std::size_t kModulusBytes = 384;
// 8 bytes of key header and 12 bytes of RSA header come before the modulus: 404 in total.
constexpr std::size_t kBlobBytes = 20 + kModulusBytes;

// One deleter for the OpenSSL types and FILE, chosen by overload. unique_ptr skips it for a null
// pointer, so a failed fopen does not reach fclose.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(FILE* f) const { std::fclose(f); }
};
template <class T> using Own = std::unique_ptr<T, Free>;

// Takes the oldest entry off OpenSSL's error queue. With an empty queue the text is just `what`.
std::string sslError(const char* what) {
    unsigned long e = ERR_get_error();
    char buf[256] = {};
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

// Least significant byte first: 65537 becomes 01 00 01 00.
void putU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Refuses a key that is not 3072 bits with exponent 65537, as the header fields written below are
// fixed to those values. `blob` is left untouched on those refusals.
std::string blobOfKey(EVP_PKEY* key, Bytes& blob) {
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    if (!EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) || !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e))
        return sslError("RSA parameters unreadable");
    // The getters allocated both numbers, so they are owned from here on and freed at each later
    // return.
    Own<BIGNUM> on(n), oe(e);
    if (BN_num_bits(n) != 3072) return "key is not RSA-3072";
    if (BN_get_word(e) != 65537) return "public exponent is not 65537";
    blob.clear();
    blob.insert(blob.end(), {0x06, 0x02, 0x00, 0x00});  // PUBLICKEYBLOB, version 2, reserved
    putU32(blob, 0x00002400);                              // CALG_RSA_SIGN
    putU32(blob, 0x31415352);                              // "RSA1"
    putU32(blob, 3072);
    putU32(blob, 65537);
    Bytes mod(kModulusBytes);
    // Writes the modulus in little-endian order and pads it with zeros to the full 384 bytes.
    if (BN_bn2lebinpad(n, mod.data(), static_cast<int>(mod.size())) != static_cast<int>(kModulusBytes))
        return "modulus does not fit";
    blob.insert(blob.end(), mod.begin(), mod.end());
    return {};
}

// With wantPrivate set, a public key file is an error. Otherwise a public key is tried first and a
// private one second. `key` changes only on success.
std::string loadPem(const std::string& path, Own<EVP_PKEY>& key, bool wantPrivate) {
    Own<FILE> f(std::fopen(path.c_str(), "rb"));
    if (!f) return "cannot open " + path;
    EVP_PKEY* k = wantPrivate ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!k && !wantPrivate) k = PEM_read_PUBKEY(f.get(), nullptr, nullptr, nullptr);
    if (!k && !wantPrivate) {
        // The first attempt has read into the file, so the second must start again from the top.
        std::rewind(f.get());
        k = PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr);
    }
    if (!k) return sslError(("no RSA key in " + path).c_str());
    key.reset(k);
    return {};
}

bool writeFile(const std::string& path, const Bytes& data) {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(o);
}

}  // namespace

// The blob is built before a file is opened, so a key that fails the checks leaves nothing on
// disk. If writing the blob fails, the private key file stays behind.
std::string generateKey(const std::string& privatePemPath, const std::string& blobPath) {
    Own<EVP_PKEY> key(EVP_RSA_gen(3072));
    if (!key) return sslError("key generation failed");
    Bytes blob;
    if (auto err = blobOfKey(key.get(), blob); !err.empty()) return err;
    Own<FILE> f(std::fopen(privatePemPath.c_str(), "wb"));
    if (!f || !PEM_write_PrivateKey(f.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return "cannot write " + privatePemPath;
    // Closes the private key file before the blob is written.
    f.reset();
    if (!writeFile(blobPath, blob)) return "cannot write " + blobPath;
    return {};
}

std::string publicBlobOfPem(const std::string& pemPath, Bytes& blob) {
    Own<EVP_PKEY> key;
    if (auto err = loadPem(pemPath, key, false); !err.empty()) return err;
    return blobOfKey(key.get(), blob);
}

std::string signBody(const std::string& privatePemPath, const Bytes& body, Bytes& signature) {
    Own<EVP_PKEY> key;
    if (auto err = loadPem(privatePemPath, key, true); !err.empty()) return err;
    Own<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    // Set by the init call and owned by ctx, so it must not be freed separately.
    EVP_PKEY_CTX* pctx = nullptr;
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1)
        return sslError("signing set-up failed");
    std::size_t len = 0;
    // With a null buffer this only asks for the size needed. The second call signs and sets the
    // real length.
    if (EVP_DigestSign(ctx.get(), nullptr, &len, body.data(), body.size()) != 1) return sslError("signing failed");
    signature.assign(len, 0);
    if (EVP_DigestSign(ctx.get(), signature.data(), &len, body.data(), body.size()) != 1) return sslError("signing failed");
    signature.resize(len);
    // Catches a private key of another size, which loadPem does not check: RSA-2048 would give 256
    // bytes.
    if (len != kModulusBytes) return "signature is not 384 bytes";
    return {};
}

// The returned text reports a bad blob or failed set-up, while `ok` holds the verdict. A wrong
// signature is therefore an empty text with ok false, and callers must look at both.
std::string verifyBody(const Bytes& blob, const Bytes& body, const Bytes& signature, bool& ok) {
    ok = false;
    if (blob.size() != kBlobBytes || blob[0] != 0x06 || blob[1] != 0x02 || blob[8] != 'R' || blob[9] != 'S' ||
        blob[10] != 'A' || blob[11] != '1')
        return "not a 404-byte RSA1 public-key blob";
    // The top byte is widened to unsigned before the shift, since shifting it by 24 as an int
    // could reach the sign bit.
    std::uint32_t exp = blob[16] | blob[17] << 8 | blob[18] << 16 | static_cast<std::uint32_t>(blob[19]) << 24;
    // The modulus starts behind the 20 header bytes.
    Own<BIGNUM> n(BN_lebin2bn(blob.data() + 20, static_cast<int>(kModulusBytes), nullptr));
    Own<BIGNUM> e(BN_new());
    if (!n || !e || !BN_set_word(e.get(), exp)) return sslError("bad key");
    Own<OSSL_PARAM_BLD> bld(OSSL_PARAM_BLD_new());
    // The builder keeps references to n and e, so both must live until OSSL_PARAM_BLD_to_param has
    // run.
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
    Own<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(bld.get()));
    Own<EVP_PKEY_CTX> kctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !kctx || EVP_PKEY_fromdata_init(kctx.get()) != 1 ||
        EVP_PKEY_fromdata(kctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return sslError("bad key");
    Own<EVP_PKEY> key(raw);
    Own<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1)
        return sslError("verify set-up failed");
    // Only 1 means valid; zero and negative results both count as a refusal.
    ok = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), body.data(), body.size()) == 1;
    // A refused signature can leave entries in the error queue, which a later sslError would
    // report as its own cause.
    ERR_clear_error();
    return {};
}

}  // namespace r3tool
