/*
 * Turns command arguments into a text feed, signs its bytes and writes text and signature line to
 * one file. The body is assembled with its final line ends before signing, because the signature
 * covers those exact bytes. The variants differ in when they act: CR LF goes in before signing,
 * while the other two alter the finished text afterwards.
 */
#include "tools/r3tool/feed.h"

#include "builddata/build_data.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace r3tool {

const char* const kFeedUsage =
    "  feed KEY.pem OUT SERIAL LAUNCHER HD BALANCING LIGENREFORM BALANCING-ID HD-ID PACKAGE [crlf|tampered|upperhex]\n"
    "                                 signed update feed; PACKAGE is \"-\" or \"SIZE SHA256 EXPIRY\"\n";

// Shared with the launcher-update command, so both write the same form of line.
std::string signatureLine(const Bytes& signature) { return "signature " + build_data::hexText(signature) + "\n"; }

// Returns 2 for wrong arguments, 1 when signing or writing fails, 0 on success.
int runFeedCommand(const std::vector<std::string>& a) {
    if (a.size() != 10 && a.size() != 11) {
        std::fputs(kFeedUsage, stderr);
        return 2;
    }
    const std::string variant = a.size() == 11 ? a[10] : "";
    if (!variant.empty() && variant != "crlf" && variant != "tampered" && variant != "upperhex") {
        std::fputs(kFeedUsage, stderr);
        return 2;
    }
    // The fields are copied in as given, without checks. LIGENREFORM comes without its "D", which
    // is added here: "6.1" becomes "D6.1".
    std::vector<std::string> lines = {"R3HD-FAN-3",         "serial " + a[2],      "launcher " + a[3],
                                      "hd " + a[4],         "balancing " + a[5],   "ligenreform D" + a[6],
                                      "balancing-id " + a[7], "hd-id " + a[8],     "package " + a[9]};
    const std::string eol = variant == "crlf" ? "\r\n" : "\n";
    std::string body;
    for (const auto& l : lines) body += l + eol;
    Bytes signature;
    if (auto err = signBody(a[0], Bytes(body.begin(), body.end()), signature); !err.empty()) {
        std::fprintf(stderr, "r3tool: %s\n", err.c_str());
        return 1;
    }
    std::string text = body + signatureLine(signature);
    if (variant == "tampered") {
        // The serial's last digit: the feed stays well formed, only the signature fails.
        std::size_t p = text.find('\n', text.find("serial ")) - 1;
        // A 9 goes down to 8 instead of carrying, so the length stays: 41 becomes 42, 19 becomes
        // 18.
        text[p] = text[p] == '9' ? '8' : static_cast<char>(text[p] + 1);
    } else if (variant == "upperhex") {
        // Starts behind the 10 characters of "signature ", so the keyword stays in lower case;
        // digits and the line end are unaffected.
        for (std::size_t i = text.find("signature ") + 10; i < text.size(); ++i)
            text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    // Binary mode keeps the line ends as signed.
    std::ofstream out(a[1], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "r3tool: cannot write %s\n", a[1].c_str());
        return 1;
    }
    return 0;
}

}  // namespace r3tool
