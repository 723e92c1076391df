/*
 * Turns the downloaded feed text into a Feed and decides what may be done with it. parseFeed
 * splits the text at the signature mark, has the body verified and only then reads its lines in a
 * fixed order through Lines. judgeFeedSerial compares the serial with the stored one, and
 * updateOfferedAt weighs package, expiry and version. A malformed feed ends in an exception, not
 * in a partly filled result.
 */
#include "launcher/updates/feed.h"

#include "builddata/launcher_tables.h"
#include "launcher/base/numbers.h"
#include "launcher/base/require.h"

#include <string_view>

namespace launcher::updates {

namespace {

const char16_t* const kInvalid = u"Ungültige Versionsangaben";
constexpr std::uint32_t kMaxSerial = 2147483647;
constexpr std::uint32_t kMaxId = 2147483647;
constexpr std::uint32_t kMaxPackageSize = 1073741824;
constexpr std::uint32_t kMaxExpiry = 4294967295u;
constexpr std::size_t kMaxTagLength = 23;
// The leading line feed makes the mark match only at the start of a line.
constexpr std::string_view kSignatureMark = "\nsignature ";

Text widen(std::string_view bytes) {
    Text t;
    t.reserve(bytes.size());
    // Going through unsigned char keeps bytes from 0x80 up in range: 0xE4 becomes U+00E4, where a
    // signed char would extend to 0xFFE4.
    for (char c : bytes) t += static_cast<char16_t>(static_cast<unsigned char>(c));
    return t;
}

// The rest of the next line after its key; the line must begin with the key.
class Lines {
public:
    explicit Lines(Text body) : body_(std::move(body)) {}
    Text next(TextView key) {
        require(pos_ < body_.size(), kInvalid);
        std::size_t end = body_.find(u'\n', pos_);
        require(end != Text::npos, kInvalid);
        TextView line(body_.data() + pos_, end - pos_);
        pos_ = end + 1;
        // With key "serial " the line "serial 12" yields "12"; a missing, renamed or reordered
        // line throws.
        require(line.substr(0, key.size()) == key, kInvalid);
        return Text(line.substr(key.size()));
    }
    bool exhausted() const { return pos_ == body_.size(); }

private:
    Text body_;
    std::size_t pos_ = 0;
};

Text versionText(Text value) {
    parseVersion(value);
    return value;
}

}  // namespace

Feed parseFeed(const std::string& text, const SignatureCheck& verify) {
    std::size_t mark = text.find(kSignatureMark);
    require(mark != std::string::npos && text.size() <= kMaxFeedBytes && text.back() == '\n', kInvalid);
    // The + 1 keeps the line feed before "signature" in the body, so it is part of what is
    // verified and ends the last line for Lines.
    std::string body = text.substr(0, mark + 1);
    std::size_t sigStart = mark + kSignatureMark.size();
    // The text ends in a line feed beyond the mark's blank, so this length cannot fall below zero.
    std::string_view sigText(text.data() + sigStart, text.size() - 1 - sigStart);
    std::vector<std::uint8_t> signature = parseHex(sigText, kSignatureBytes);
    bool valid = false;
    try {
        // An empty verifier counts as a failed check, just as one that throws.
        valid = verify && verify(body, signature);
    } catch (...) {
        valid = false;
    }
    require(valid, u"Signatur ungültig");

    Lines lines(widen(body));
    Feed f;
    f.text = text;
    require(lines.next(u"R3HD-FAN-3").empty(), kInvalid);
    f.serial = parseNumber(lines.next(u"serial "), kMaxSerial);
    require(f.serial != 0, kInvalid);
    f.launcher = versionText(lines.next(u"launcher "));
    f.hd = versionText(lines.next(u"hd "));
    f.balancing = versionText(lines.next(u"balancing "));
    f.ligenreform = versionText(lines.next(u"ligenreform D"));
    f.balancingId = parseNumber(lines.next(u"balancing-id "), kMaxId);
    f.hdId = parseNumber(lines.next(u"hd-id "), kMaxId);
    Text package = lines.next(u"package ");
    require(lines.exhausted(), kInvalid);
    if (package != u"-") {
        // Exactly "size sha expiry": single blanks, nothing before, between or after.
        std::size_t b1 = package.find(u' ');
        require(b1 != Text::npos, kInvalid);
        std::size_t b2 = package.find(u' ', b1 + 1);
        require(b2 != Text::npos && package.find(u' ', b2 + 1) == Text::npos, kInvalid);
        TextView all(package);
        f.packageSize = parseNumber(all.substr(0, b1), kMaxPackageSize);
        // Size 0 is reserved for the "-" case, which updateOfferedAt reads as no offer.
        require(f.packageSize != 0, kInvalid);
        Text sha(all.substr(b1 + 1, b2 - b1 - 1));
        parseHex(TextView(sha), 32);
        f.packageSha256 = sha;
        f.packageExpiry = parseNumber(all.substr(b2 + 1), kMaxExpiry);
    }
    return f;
}

std::uint32_t parseStoredSerial(TextView text) { return parseNumber(text, kMaxSerial); }

SerialOutcome judgeFeedSerial(std::uint32_t stored, const Feed& feed) {
    // With 7 stored, serial 6 throws, 7 is accepted with nothing to store, and 8 is accepted as
    // the new serial to store.
    require(feed.serial >= stored, u"Ältere Versionsliste abgewiesen");
    return feed.serial > stored ? SerialOutcome::acceptAndStore : SerialOutcome::accept;
}

Text ownLauncherVersion() {
    auto v = build_data::launcherValue("launcher", "version");
    if (!v) return u"0.0";
    Text t = fromUtf8(*v);
    try {
        parseVersion(t);
    } catch (...) {
        return u"0.0";
    }
    return t;
}

bool updateOfferedAt(const Feed& feed, std::int64_t now) {
    if (feed.packageSize == 0) return false;
    // The expiry second itself is already too late: with an expiry of 1000, the offer stands at
    // 999 and is gone at 1000.
    if (now >= feed.packageExpiry) return false;
    return versionNewer(feed.launcher, ownLauncherVersion());
}

// Searches the text instead of parsing JSON: the first "tag_name" counts, and its string runs to
// the next quote. An answer with "tag_name": "v1.2" gives "1.2".
Text releaseTagVersion(const std::string& json) {
    constexpr std::string_view key = "\"tag_name\"";
    std::size_t p = json.find(key);
    require(p != std::string::npos, kInvalid);
    p += key.size();
    auto skipBlank = [&] {
        while (p < json.size() && (json[p] == ' ' || json[p] == '\r' || json[p] == '\n' || json[p] == '\t')) ++p;
    };
    skipBlank();
    require(p < json.size() && json[p] == ':', kInvalid);
    ++p;
    skipBlank();
    require(p < json.size() && json[p] == '"', kInvalid);
    ++p;
    if (p < json.size() && (json[p] == 'v' || json[p] == 'V')) ++p;
    std::size_t end = json.find('"', p);
    require(end != std::string::npos && end - p <= kMaxTagLength, kInvalid);
    Text tag = widen(std::string_view(json).substr(p, end - p));
    parseVersion(tag);
    return tag;
}

Text updateStatusLabel(bool checkRunning, unsigned newStates, const Text& feedError, const Text& fxpError) {
    if (checkRunning) return u"Updates werden geprüft …";
    if (newStates == 1) return u"1 neuer Stand  »";
    if (newStates > 1) return decimal(newStates) + u" neue Stände  »";
    // Reached only without new states, so an error never hides updates that were found.
    if (!feedError.empty() || !fxpError.empty()) return u"Updates  ·  Prüfung offen  »";
    return u"Updates  ·  Aktuell  »";
}

}  // namespace launcher::updates
