/*
 * Produces a set of launcher archives and signed feeds from three programs. The launcher is
 * patched in memory to carry a new version, each program is wrapped in a one-member ZIP, and feeds
 * are then signed over the size and digest of those archives. Some feeds deliberately disagree
 * with good.zip in a single respect. The results are gathered in a list and written at the end, so
 * the output directory must already exist.
 */
#include "tools/r3tool/launcher_update.h"

#include "builddata/build_data.h"
#include "tools/r3tool/feed.h"
#include "tools/r3tool/keys.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace r3tool {

namespace {

// An empty file counts as read and gives an empty vector; only a file that cannot be opened fails
// here.
bool readAll(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Gives 64 hex digits, the digest form used in a feed's package line.
std::string sha256Hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    return build_data::hexText(md, n);
}

// ZIP fields are little-endian. le32 emits the low half first through le16.
void le16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void le32(std::string& s, unsigned long v) {
    le16(s, static_cast<unsigned>(v & 0xFFFF));
    le16(s, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

// The CRC-32 that ZIP uses, bit by bit with the reflected polynomial. An empty input gives 0.
unsigned long crc32Of(const std::string& bytes) {
    unsigned long c = 0xFFFFFFFFul;
    for (unsigned char b : bytes) {
        c ^= b;
        // 0 - (c & 1) is a mask of ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320ul & (0ul - (c & 1)));
    }
    return c ^ 0xFFFFFFFFul;
}

// A stored ZIP with the one member "Launcher.exe": the launcher reads only the local
// header; the central directory makes it an archive any tool can open.
std::string storedZip(const std::string& program) {
    const std::string name = "Launcher.exe";
    const unsigned long crc = crc32Of(program), size = static_cast<unsigned long>(program.size());
    std::string z;
    // Local header: 30 bytes plus the 12-byte name, so the program starts at offset 42. Method 0
    // means stored, which is why both size fields are equal. The fixed date 0x21 is 1 January
    // 1980, so the same program gives the same archive.
    le32(z, 0x04034B50);
    le16(z, 20), le16(z, 0), le16(z, 0), le16(z, 0), le16(z, 0x21);
    le32(z, crc), le32(z, size), le32(z, size);
    le16(z, static_cast<unsigned>(name.size())), le16(z, 0);
    z += name + program;
    // Taken before the directory is appended, as the end record needs its start: 42 + program
    // size.
    const unsigned long central = static_cast<unsigned long>(z.size());
    le32(z, 0x02014B50);
    le16(z, 20), le16(z, 20), le16(z, 0), le16(z, 0), le16(z, 0), le16(z, 0x21);
    le32(z, crc), le32(z, size), le32(z, size);
    le16(z, static_cast<unsigned>(name.size())), le16(z, 0), le16(z, 0), le16(z, 0), le16(z, 0);
    // The second zero is the offset of the local header, which stands at the very start of the
    // archive.
    le32(z, 0), le32(z, 0);
    z += name;
    // 46 bytes plus the name, 58 in total.
    const unsigned long centralSize = static_cast<unsigned long>(z.size()) - central;
    le32(z, 0x06054B50);
    le16(z, 0), le16(z, 0), le16(z, 1), le16(z, 1);
    le32(z, centralSize), le32(z, central), le16(z, 0);
    return z;
}

// Writes the lines in the order runFeedCommand uses, with fixed values for the fields these feeds
// do not vary. `error` is set anew by each call, and the returned text is usable only when it is
// empty.
std::string signedFeed(const std::string& key, unsigned long serial, const std::string& version,
                       const std::string& package, std::string& error) {
    const std::vector<std::string> lines = {"R3HD-FAN-3",  "serial " + std::to_string(serial), "launcher " + version,
                                            "hd 1.0.28.1", "balancing 1.2",                   "ligenreform D6.1",
                                            "balancing-id 700001", "hd-id 0",                  "package " + package};
    std::string body;
    for (const auto& l : lines) body += l + "\n";
    Bytes signature;
    error = signBody(key, Bytes(body.begin(), body.end()), signature);
    return body + signatureLine(signature);
}

int fail(const std::string& what) {
    std::fprintf(stderr, "r3tool launcher-update: %s\n", what.c_str());
    return 1;
}

}  // namespace

int runLauncherUpdateCommand(const std::vector<std::string>& a) {
    if (a.size() != 7) {
        std::fputs("usage: r3tool launcher-update KEY.pem LAUNCHER.exe NOREADY.exe HANGING.exe OUT-DIR SERIAL VERSION\n",
                   stderr);
        return 2;
    }
    const std::string &key = a[0], &out = a[4], &version = a[6];
    const unsigned long serial = std::stoul(a[5]);
    Bytes launcher, noready, hanging;
    if (!readAll(a[1], launcher) || !readAll(a[2], noready) || !readAll(a[3], hanging))
        return fail("cannot read the programs");
    std::string program(launcher.begin(), launcher.end());

    // The version row of the embedded build data, in place and of the same length, so
    // that the newer build is the same code with a higher version.
    const std::string row = "\nversion\t", end = "\n";
    std::size_t at = std::string::npos, count = 0;
    for (std::size_t p = program.find(row); p != std::string::npos; p = program.find(row, p + 1)) {
        const std::size_t e = program.find(end, p + row.size());
        // Accepts only a value as long as the new version: "1.2.3" can replace "1.2.2" but not
        // "1.2.10". A longer text would shift the bytes behind it in the program.
        if (e == std::string::npos || e - p - row.size() != version.size()) continue;
        // The marker must begin within the 400 bytes before the row. A result of npos is greater
        // than p, so a missing marker skips the row too.
        if (program.find("# The launcher's own build", p > 400 ? p - 400 : 0) > p) continue;
        at = p + row.size();
        ++count;
    }
    // No match leaves nothing to patch, and several leave it unclear which row is meant; both stop
    // here before a file is written.
    if (count != 1) return fail("the launcher's version row was not found exactly once");
    program.replace(at, version.size(), version);

    const std::string good = storedZip(program);
    std::string tamperedProgram = program;
    // Flips one bit in the middle before zipping, so the archive's CRC fits the changed program
    // and its size equals that of good.zip. Only the digest tells them apart.
    tamperedProgram[tamperedProgram.size() / 2] ^= 0x01;
    const std::string tampered = storedZip(tamperedProgram);
    const std::string notReady = storedZip(std::string(noready.begin(), noready.end()));
    const std::string hangs = storedZip(std::string(hanging.begin(), hanging.end()));
    // The leading space separates it from the digest in "SIZE SHA256 EXPIRY".
    const std::string expiry = " 4102444800";
    // The size is passed apart from the archive, so a feed can pair one archive's digest with
    // another's size.
    auto package = [&](const std::string& zip, std::size_t size) {
        return std::to_string(size) + " " + sha256Hex(zip) + expiry;
    };
    struct Out {
        std::string name, bytes;
    };
    std::vector<Out> files = {{"Launcher-next.exe", program}, {"good.zip", good}, {"tampered.zip", tampered},
                              {"noready.zip", notReady}, {"hanging.zip", hangs}};
    std::string err;
    files.push_back({"feed-good.txt", signedFeed(key, serial, version, package(good, good.size()), err)});
    files.push_back({"feed-noready.txt", signedFeed(key, serial, version, package(notReady, notReady.size()), err)});
    files.push_back({"feed-hanging.txt", signedFeed(key, serial, version, package(hangs, hangs.size()), err)});
    // Measured against good.zip, the size is right and the digest is that of tampered.zip.
    files.push_back({"feed-wrong-digest.txt",
                     signedFeed(key, serial, version, package(tampered, good.size()), err)});
    // The digest covers just the announced bytes: for a 1000-byte archive the feed says 999 with
    // the digest of the first 999. A reader that stops at the announced size finds a matching
    // digest, so only the size gives it away.
    files.push_back({"feed-wrong-size.txt",
                     signedFeed(key, serial, version,
                                std::to_string(good.size() - 1) + " " + sha256Hex(good.substr(0, good.size() - 1)) + expiry,
                                err)});
    // Same package as the good feed; with SERIAL 7 this one carries 6.
    files.push_back({"feed-old-serial.txt", signedFeed(key, serial - 1, version, package(good, good.size()), err)});
    if (!err.empty()) return fail(err);
    // Stops at the first file that cannot be written and leaves the earlier ones in place.
    for (const Out& f : files)
        if (!writeAll(out + "/" + f.name, f.bytes)) return fail("cannot write " + out + "/" + f.name);
    return 0;
}

}  // namespace r3tool
