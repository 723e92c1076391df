// SHA-256 throughput on one large file under Wine: the launcher's file digest, CryptoAPI,
// and the in-memory engines fed from the same kind of read loop. Run by
// tools/bench-sha256.sh, which adds openssl and sha256sum on the same file; not a test.
#include "launcher/base/files.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace launcher;

namespace {

// Wall-clock time of one call, file reading included: 5,000,000 ticks at 10,000,000 ticks per
// second give 0.5.
double seconds(const std::function<void()>& f) {
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&a);
    f();
    QueryPerformanceCounter(&b);
    return double(b.QuadPart - a.QuadPart) / double(freq.QuadPart);
}

// Besides the digest this hands back the number of bytes read, which the caller needs for the
// throughput. If the file cannot be opened, size keeps its earlier value.
std::string engineDigest(const std::wstring& path, Sha256::Engine engine, unsigned long long& size) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "(unreadable)";
    std::vector<unsigned char> block(1 << 20);
    Sha256 h(engine);
    size = 0;
    DWORD got = 0;
    // A successful read of 0 bytes is the end of the file, hence the second condition.
    while (ReadFile(f, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) && got > 0) {
        h.update(block.data(), got);
        size += got;
    }
    CloseHandle(f);
    return hexOf(h.finish());
}

std::string cryptoApiDigest(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // Both handles start at 0 so that the cleanup below releases only what was really acquired,
    // whichever step failed.
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    std::string out = "(failed)";
    // Each step needs the one before it, and the short-circuit stops at the first failure.
    // CRYPT_VERIFYCONTEXT asks for a provider without a stored key container, which plain hashing
    // does not need.
    if (f != INVALID_HANDLE_VALUE && CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(prov, CALG_SHA_256, 0, 0, &hash)) {
        std::vector<unsigned char> block(262144);
        DWORD got = 0;
        bool ok = true;
        while (ok && ReadFile(f, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) && got > 0)
            ok = CryptHashData(hash, block.data(), got, 0) != 0;
        BYTE d[32];
        DWORD len = 32;
        if (ok && CryptGetHashParam(hash, HP_HASHVAL, d, &len, 0)) {
            Sha256::Digest digest;
            std::copy(d, d + 32, digest.begin());
            out = hexOf(digest);
        }
    }
    // The hash belongs to the provider and is therefore destroyed before the provider is released.
    if (hash) CryptDestroyHash(hash);
    if (prov) CryptReleaseContext(prov, 0);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    return out;
}

// GB is decimal here: 2,000,000,000 bytes in 4 s print as 0.500 GB/s.
void report(const char* what, const std::string& digest, double s, unsigned long long size) {
    std::printf("%-34s %s %7.3f s %6.3f GB/s\n", what, digest.c_str(), s, size / s / 1e9);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: sha256_bench FILE\n", stderr);
        return 2;
    }
    const std::wstring path = argv[1];
    // Filled in by engineDigest, so the first pass has to run before the size is printed or used
    // for a rate.
    unsigned long long size = 0;
    std::string d;
    // Once through the file first, so every engine reads it from the page cache.
    engineDigest(path, Sha256::Engine::Portable, size);
    std::printf("file: %llu bytes; SHA instructions: %s\n", size, hasShaInstructions() ? "yes" : "no");
    // fileSha256 reports trouble by throwing, while the two local functions return a text in place
    // of the digest. Catching here lets the other measurements still run.
    try {
        Text t;
        const double s = seconds([&] { t = fileSha256(fromWide(path)); });
        report("fileSha256 (launcher)", toUtf8(t), s, size);
    } catch (const Failure& f) {
        std::printf("fileSha256 failed: %s\n", toUtf8(f.text).c_str());
    }
    double s = seconds([&] { d = cryptoApiDigest(path); });
    report("CryptoAPI", d, s, size);
    s = seconds([&] { d = engineDigest(path, Sha256::Engine::Instructions, size); });
    // Without SHA instructions in the processor this run uses the portable code as well, and the
    // label says so to keep the figure from being misread.
    report(hasShaInstructions() ? "Sha256 (SHA instructions)" : "Sha256 (no instructions: portable)", d, s, size);
    s = seconds([&] { d = engineDigest(path, Sha256::Engine::Portable, size); });
    report("Sha256 (portable)", d, s, size);
    return 0;
}
