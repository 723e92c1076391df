// r3tool: the maintainer tool. Makes and checks the signing key and signatures; later
// commands build the test world and release files.
#include "builddata/build_data.h"
#include "tools/r3tool/art.h"
#include "tools/r3tool/feed.h"
#include "tools/r3tool/launcher_update.h"
#include "tools/r3tool/keys.h"
#include "tools/r3tool/mods.h"
#include "tools/r3tool/trace_manifest.h"
#include "testworld/gen/world_command.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using r3tool::Bytes;

// False means the file could not be opened; an empty file gives true and an empty `out`. Earlier
// contents of `out` are replaced.
bool readFile(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// Truncates an existing file, so callers produce their data first and come here only once that has
// succeeded.
bool writeFile(const std::string& path, const Bytes& data) {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(o);
}

std::string hex(const Bytes& b) { return build_data::hexText(b); }

// Returns the exit code, so a command can end with `return fail(...)`. The message goes through
// "%s", which keeps a percent sign in a path from being read as a format.
int fail(const std::string& msg) {
    std::fprintf(stderr, "r3tool: %s\n", msg.c_str());
    return 1;
}

// Exit code 2 marks a wrong command line, as against 1 for a command that ran and failed.
int usage() {
    std::fputs(
        "usage: r3tool COMMAND ...\n"
        "  keygen PRIVATE.pem BLOB        new RSA-3072 key; BLOB is the 404-byte CryptoAPI public key\n"
        "  blob KEY.pem BLOB              public-key blob of an existing key\n"
        "  sign PRIVATE.pem BODY SIG      PKCS#1 v1.5 SHA-256 signature (384 bytes, big-endian)\n"
        "  verify BLOB BODY SIG           check a signature against a public-key blob\n"
        "  art icon OUT.ico               the launcher icon\n"
        "  art banner OUT.png             the launcher banner (1760 x 296 PNG)\n"
        "  hex FILE                       print a file as lower-case hex (for build-data tables)\n"
        "  launcher-update KEY.pem LAUNCHER.exe NOREADY.exe HANGING.exe OUT-DIR SERIAL VERSION\n"
        "                                 launcher update archives and their signed feeds (test world)\n",
        stderr);
    // These commands keep their help text beside their own code, so a change to their arguments is
    // made there and not in the list above.
    std::fputs(testworld::kWorldUsage, stderr);
    std::fputs(r3tool::kFeedUsage, stderr);
    std::fputs(r3tool::kModsUsage, stderr);
    std::fputs(r3tool::kManifestUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Drops the program name: a[0] is the command and a.size() counts it, so "sign" with its three
    // arguments is tested as size 4.
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return usage();
    const std::string& cmd = a[0];
    // The commands handled in place test name and argument count together; a wrong count matches
    // no branch and ends in the usage text at the bottom.
    if (cmd == "keygen" && a.size() == 3) {
        if (auto err = r3tool::generateKey(a[1], a[2]); !err.empty()) return fail(err);
        Bytes blob;
        // generateKey has already written both files and hands back only an error text, so the
        // blob is read again from disk to print it as hex.
        readFile(a[2], blob);
        std::printf("%s\n", hex(blob).c_str());
        return 0;
    }
    if (cmd == "blob" && a.size() == 3) {
        Bytes blob;
        if (auto err = r3tool::publicBlobOfPem(a[1], blob); !err.empty()) return fail(err);
        if (!writeFile(a[2], blob)) return fail("cannot write " + a[2]);
        return 0;
    }
    if (cmd == "sign" && a.size() == 4) {
        Bytes body, sig;
        if (!readFile(a[2], body)) return fail("cannot read " + a[2]);
        if (auto err = r3tool::signBody(a[1], body, sig); !err.empty()) return fail(err);
        if (!writeFile(a[3], sig)) return fail("cannot write " + a[3]);
        return 0;
    }
    if (cmd == "verify" && a.size() == 4) {
        Bytes blob, body, sig;
        if (!readFile(a[1], blob) || !readFile(a[2], body) || !readFile(a[3], sig)) return fail("cannot read input");
        // Two separate results: the returned text tells that the check could not be carried out,
        // `ok` tells whether the signature fits.
        bool ok = false;
        if (auto err = r3tool::verifyBody(blob, body, sig, ok); !err.empty()) return fail(err);
        std::puts(ok ? "signature valid" : "signature INVALID");
        // An invalid signature also exits with 1, so scripts can rely on the code alone; the
        // verdict is on stdout, while errors go to stderr.
        return ok ? 0 : 1;
    }
    if (cmd == "art" && a.size() == 3 && a[1] == "icon") {
        if (!writeFile(a[2], r3tool::launcherIcon())) return fail("cannot write " + a[2]);
        return 0;
    }
    if (cmd == "art" && a.size() == 3 && a[1] == "banner") {
        Bytes png = r3tool::launcherBannerPng();
        // The empty test comes first, so a failed encoding leaves an existing output file
        // untouched.
        if (png.empty() || !writeFile(a[2], png)) return fail("cannot write " + a[2]);
        return 0;
    }
    if (cmd == "hex" && a.size() == 2) {
        Bytes b;
        if (!readFile(a[1], b)) return fail("cannot read " + a[1]);
        std::printf("%s\n", hex(b).c_str());
        return 0;
    }
    // From here on the commands receive their arguments without the command name and return the
    // exit code themselves, so no count is tested here.
    if (cmd == "launcher-update")
        return r3tool::runLauncherUpdateCommand(std::vector<std::string>(a.begin() + 1, a.end()));
    if (cmd == "feed") return r3tool::runFeedCommand(std::vector<std::string>(a.begin() + 1, a.end()));
    if (cmd == "mods") return r3tool::runModsCommand(std::vector<std::string>(a.begin() + 1, a.end()));
    if (cmd == "manifest") return r3tool::runManifestCommand(std::vector<std::string>(a.begin() + 1, a.end()));
    if (cmd == "world") return testworld::runWorldCommand(std::vector<std::string>(a.begin() + 1, a.end()));
    return usage();
}
