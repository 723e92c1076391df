#pragma once
// RSA-3072 keys and PKCS #1 v1.5 / SHA-256 signatures for the maintainer tool.
#include <cstdint>
#include <string>
#include <vector>

namespace r3tool {

using Bytes = std::vector<std::uint8_t>;

// Makes a new RSA-3072 key (e = 65537); writes the private key as PEM and the
// 404-byte CryptoAPI public-key blob. Returns an error text, empty on success.
std::string generateKey(const std::string& privatePemPath, const std::string& blobPath);

// The CryptoAPI public-key blob of a private or public PEM key: PUBLICKEYSTRUC (type 6,
// version 2, CALG_RSA_SIGN), RSAPUBKEY ("RSA1", 3072, 65537), modulus least significant
// byte first.
std::string publicBlobOfPem(const std::string& pemPath, Bytes& blob);

// PKCS #1 v1.5 signature with SHA-256 over `body`, big-endian (the order the launcher's
// signed files carry it).
std::string signBody(const std::string& privatePemPath, const Bytes& body, Bytes& signature);

// Verifies a big-endian signature with the public key taken from a 404-byte blob.
std::string verifyBody(const Bytes& blob, const Bytes& body, const Bytes& signature, bool& ok);

}  // namespace r3tool
