/*
 * Decides whether a fetched feed, and the archive it names, may be used. parseFeed hands the
 * signature check to the feed parser as a callback, checkFeedSerial compares the parsed feed with
 * the serial kept on disk, and verifySetupArchive compares a finished download with the size and
 * hash the feed gives. The later steps do not look at the signature again, so they rely on being
 * given a feed that came out of parseFeed.
 */
#include "launcher/updates/signature.h"

#include "builddata/build_data.h"
#include "launcher/base/files.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/profiles/profile_files.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <ctime>

namespace launcher::updates {

namespace {

constexpr std::size_t kPublicKeyBlobBytes = 404;

// Owns the CryptoAPI context. verifySignature declares it ahead of Key and Hash, so it is
// destroyed after them: handles made from a context must go before the context is released.
class Provider {
public:
    Provider() {
        // CRYPT_VERIFYCONTEXT opens no stored key container, which is enough for an imported
        // public key. A failure leaves 0, which the caller tests through get().
        if (!CryptAcquireContextW(&h_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) h_ = 0;
    }
    ~Provider() {
        if (h_) CryptReleaseContext(h_, 0);
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    HCRYPTPROV get() const { return h_; }

private:
    HCRYPTPROV h_ = 0;
};

class Key {
public:
    ~Key() {
        if (h) CryptDestroyKey(h);
    }
    HCRYPTKEY h = 0;
};

class Hash {
public:
    ~Hash() {
        if (h) CryptDestroyHash(h);
    }
    HCRYPTHASH h = 0;
};

}  // namespace

bool verifySignature(const std::string& body, const std::vector<std::uint8_t>& signature) {
    auto blobHex = build_data::value("keys", "launcher_public_key");
    if (!blobHex) return false;
    auto blob = build_data::hexBytes(*blobHex);
    if (!blob || blob->size() != kPublicKeyBlobBytes || signature.empty()) return false;
    Provider provider;
    if (!provider.get()) return false;
    Key key;
    Hash hash;
    if (!CryptImportKey(provider.get(), blob->data(), static_cast<DWORD>(blob->size()), 0, 0, &key.h)) return false;
    if (!CryptCreateHash(provider.get(), CALG_SHA_256, 0, 0, &hash.h)) return false;
    if (!CryptHashData(hash.h, reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()), 0)) return false;
    // The feed carries the signature big-endian; CryptoAPI wants it least significant byte first.
    std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
    return CryptVerifySignatureW(hash.h, reversed.data(), static_cast<DWORD>(reversed.size()), key.h, nullptr, 0) != FALSE;
}

Feed parseFeed(const std::string& text) { return parseFeed(text, verifySignature); }

void checkFeedSerial(const Feed& feed, TextView dataFolder) {
    Text path = joinPath(dataFolder, u"Update-Stand.txt");
    // Only a file that is not there stands for serial 0. One whose attributes cannot be
    // read would otherwise let an older, replayed feed in and store its lower serial.
    const bool present = attributesIfPresent(path, u"Profildatei unlesbar.").has_value();
    std::uint32_t stored = present ? parseStoredSerial(readProfileText(path)) : 0;
    // Only acceptAndStore writes; with any other returned outcome the file stays as it is.
    if (judgeFeedSerial(stored, feed) == SerialOutcome::acceptAndStore) writeFileAtomic(path, decimal(feed.serial));
}

bool updateOffered(const Feed& feed) { return updateOfferedAt(feed, static_cast<std::int64_t>(std::time(nullptr))); }

void verifySetupArchive(TextView path, const Feed& feed) {
    const char16_t* const mismatch = u"Die Prüfsumme des Setups stimmt nicht. Das Update wurde abgebrochen.";
    WIN32_FILE_ATTRIBUTE_DATA info{};
    std::wstring widePath = wide(path);
    // The high half must be 0 because the feed size is compared with the low half alone: a 5 GiB
    // file has high 1 and low 1073741824, and would otherwise pass for 1 GiB. A feed size of 0 is
    // refused too.
    bool sized = GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &info) &&
                 !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nFileSizeHigh == 0 &&
                 feed.packageSize != 0 && info.nFileSizeLow == feed.packageSize;
    // The size comes first, so a truncated download is refused without hashing it.
    require(sized, mismatch);
    require(fileSha256(path) == feed.packageSha256, mismatch);
    // Checked again here because the offer can run out while the archive is downloading.
    require(updateOffered(feed), u"Update abgelaufen");
}

}  // namespace launcher::updates
