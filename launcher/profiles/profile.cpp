/*
 * Converts a profile record to and from its stored text and words its status rows. Parsing reads
 * the values in their fixed order, with the first line choosing through a marker table which
 * further tokens follow, then runs the same validation that formatting runs before it builds
 * anything. Formatting derives the marker from the record instead of keeping the one it was read
 * with, so an unchanged profile may come back under a lower level. Values a level leaves out rest
 * on the defaults of the record.
 */
#include "launcher/profiles/profile.h"

#include "builddata/launcher_tables.h"
#include "launcher/base/numbers.h"
#include "launcher/base/require.h"
#include "launcher/profiles/file_check.h"

#include <bit>
#include <limits>

namespace launcher {
namespace {

// An extended marker adds four tokens: two versions, a digest and a count. An fxp marker adds two
// more behind them, so its row needs extended as well; d61 needs workshop, or validation refuses
// the record.
struct MarkerInfo {
    const char16_t* marker;
    bool extended;
    bool fxp;
    bool workshop;
    bool d61;
};
constexpr MarkerInfo kMarkers[] = {
    {u"RF1", false, false, false, false},  {u"RFW1", false, false, true, false},
    {u"RF2", true, false, false, false},   {u"RFW2", true, false, true, false},
    {u"RF3", true, true, false, false},    {u"RFW3", true, true, true, false},
    {u"RFD2", true, false, true, true},    {u"RFD3", true, true, true, true},
};

Text invalidData(TextView folder) { return u"Ungültige Profildaten: " + Text(folder); }

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// Reads "profil.txt" the way it is written: three whole lines, then blank-separated
// tokens. Once a read fails, every later read fails too, so one flag tells the outcome.
class Reader {
public:
    explicit Reader(TextView t) : text_(t) {}
    bool ok() const { return ok_; }

    Text line() {
        // A last line without a line feed is accepted, and an empty line is a value, not a
        // failure. A carriage return stays in the text, so a marker line ending in one matches no
        // marker.
        if (!ok_ || pos_ >= text_.size()) return failed();
        std::size_t end = text_.find(u'\n', pos_);
        Text out(text_.substr(pos_, end == TextView::npos ? TextView::npos : end - pos_));
        pos_ = end == TextView::npos ? text_.size() : end + 1;
        return out;
    }
    // Line breaks count as blanks, so the values may share a line or not. Reading stops in front
    // of the next blank, which the following call skips.
    Text token() {
        if (!ok_) return {};
        while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
        std::size_t start = pos_;
        while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
        if (start == pos_) return failed();
        return Text(text_.substr(start, pos_ - start));
    }
    std::uint32_t unsignedValue() {
        Text t = token();
        std::uint64_t v = 0;
        // A failed or empty token ends here too, because digitsOnly refuses it. 4294967296 passes
        // the digit check and is stopped by the range test.
        if (!digitsOnly(t, 0, v) || v > std::numeric_limits<std::uint32_t>::max()) return failed(), 0;
        return static_cast<std::uint32_t>(v);
    }
    std::int32_t signedValue() {
        Text t = token();
        bool negative = !t.empty() && t[0] == u'-';
        std::uint64_t v = 0;
        if (!digitsOnly(t, negative ? 1 : 0, v)) return failed(), 0;
        // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not.
        if (negative ? v > 2147483648ull : v > 2147483647ull) return failed(), 0;
        return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::int32_t>(v);
    }

private:
    Text failed() {
        ok_ = false;
        return {};
    }
    bool digitsOnly(const Text& t, std::size_t from, std::uint64_t& v) {
        // At most 12 digits, leading zeros included, keep v below 10^12, so it cannot wrap before
        // the callers test their range. A lone minus sign leaves no digits and fails.
        if (!ok_ || t.size() <= from || t.size() - from > 12) return false;
        for (std::size_t i = from; i < t.size(); ++i) {
            if (t[i] < u'0' || t[i] > u'9') return false;
            v = v * 10 + static_cast<std::uint64_t>(t[i] - u'0');
        }
        return true;
    }
    TextView text_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Lets parseVersion define what a version is. Only a Failure means no; other exceptions pass
// through.
bool isVersionText(const Text& t) {
    try {
        parseVersion(t);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

Text signedDecimal(std::int32_t v) {
    if (v >= 0) return decimal(static_cast<unsigned long long>(v));
    // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    return u"-" + decimal(static_cast<unsigned long long>(-static_cast<std::int64_t>(v)));
}

// The literals must equal the defaults in Profile: a level-1 text omits these fields and loads
// with the defaults. If only one side changed, saving and loading would alter the profile.
bool needsExtendedLine(const Profile& p) {
    // balancingCount and hdDigest are checked too: a level-1 file cannot carry them, and
    // writing one for a 24-change profile would lose its count (and then its mask).
    return p.d61 || p.fxpFlags != 0 || p.hdVersion != u"1.0.13" || p.balancingVersion != u"0.5" ||
           p.balancingCount != 22 || p.hdDigest != referenceDigest(kRefHd1013);
}

}  // namespace

Text referenceDigest(std::string_view key) {
    auto v = build_data::launcherValue("reference_digests", key, 1);
    // A build without the table cannot recognise any profile: an empty digest matches none.
    return v ? fromUtf8(*v) : Text();
}

void validateProfile(const Profile& p) {
    bool ok = !p.name.empty() && p.name.size() <= 32;
    // The digests name files (the launch copy takes 12 of its characters) and are compared
    // as text: only the one spelling, 64 lower-case hex digits, is accepted.
    ok = ok && isSha256Text(p.exeDigest) && isSha256Text(p.hdDigest);
    // No mask bit may lie at or above the count: with 22, 0x3FFFFF shifts to 0 and passes,
    // 0x400000 shifts to 1 and fails. The count is tested first, which keeps the shift below the
    // 64-bit width.
    ok = ok && (p.balancingCount == 22 || p.balancingCount == 24) &&
         (static_cast<std::uint64_t>(p.balancingMask) >> p.balancingCount) == 0;
    ok = ok && isVersionText(p.hdVersion) && isVersionText(p.balancingVersion);
    ok = ok && (p.edition == 0 || p.edition == 1);
    // These two versions are tied to the build's reference digests; another version may carry any
    // well-formed digest.
    ok = ok && (p.hdVersion != u"1.0.13" || p.hdDigest == referenceDigest(kRefHd1013));
    ok = ok && (p.hdVersion != u"1.0.20" || p.hdDigest == referenceDigest(kRefHd1020));
    ok = ok && validFxpFlags(p.fxpFlags, p.fxpVersion);
    ok = ok && (!p.d61 || p.workshop);
    // Lines 1-3 are whole lines: a line break inside would shift every later value. The
    // file reader refuses U+0000 (Win32 would end the text there), so a record holding
    // one would be saved and then drop out of the list.
    const TextView unsafe(u"\n\0", 2);
    ok = ok && p.name.find_first_of(unsafe) == Text::npos && p.source.find_first_of(unsafe) == Text::npos;
    // Tokens are separated by white space and must not be empty.
    for (const Text* t : {&p.hdVersion, &p.balancingVersion, &p.fxpVersion})
        for (char16_t c : *t) ok = ok && !isBlank(c);
    ok = ok && p.lock <= 7;
    require(ok, invalidData(p.folder));
}

Profile parseProfile(TextView text, const std::optional<Text>& lockText, TextView folder) {
    Profile p;
    p.folder = Text(folder);
    Reader r(text);
    Text marker = r.line();
    p.name = r.line();
    p.source = r.line();
    p.edition = r.signedValue();
    std::uint32_t hd = r.unsignedValue();
    bool hdReadOk = hd <= 1;  // any other number fails the read
    p.hdMode = hd == 1;
    p.balancingMask = r.unsignedValue();
    p.displayMode = r.signedValue();
    p.exeDigest = r.token();

    const MarkerInfo* info = nullptr;
    // An unknown marker leaves info null. Its text is read like level 1 and refused further down.
    for (const auto& m : kMarkers)
        if (marker == m.marker) info = &m;
    bool extended = info && info->extended, fxp = info && info->fxp;
    p.workshop = info && info->workshop;
    p.d61 = info && info->d61;

    if (extended) {
        p.hdVersion = r.token();
        p.balancingVersion = r.token();
        p.hdDigest = r.token();
        p.balancingCount = r.unsignedValue();
    }
    bool readOk = r.ok() && hdReadOk;
    // Skipped after an earlier failed read, so that such a text gets the general message and not
    // the FXP one.
    if (fxp && readOk) {
        p.fxpVersion = r.token();
        p.fxpFlags = r.unsignedValue();
        // Bit 0 must be set: flags of 0 or 2 under a level-3 marker are refused.
        require(r.ok() && (p.fxpFlags & 1u) != 0 && validFxpFlags(p.fxpFlags, p.fxpVersion),
                u"Unbekannter FXP-Stand.");
    }
    if (lockText) {
        // Exactly one character, so even a digit followed by a line break is refused. Without a
        // lock text the lock stays 0.
        require(lockText->size() == 1 && (*lockText)[0] >= u'0' && (*lockText)[0] <= u'7',
                u"Ungültige Versionssperre.");
        p.lock = static_cast<std::uint32_t>((*lockText)[0] - u'0');
    }
    require(info && readOk, invalidData(folder));
    validateProfile(p);
    return p;
}

// The highest level needed wins: a workshop profile with 24 changes and no FXP gets RFW2, and with
// FXP RFW3. D6.1 has no level 1, so its extended line is written even when it holds only defaults.
Text profileMarker(const Profile& p) {
    if (p.d61) return p.fxpFlags != 0 ? u"RFD3" : u"RFD2";
    Text level = p.fxpFlags != 0 ? u"3" : needsExtendedLine(p) ? u"2" : u"1";
    return (p.workshop ? u"RFW" : u"RF") + level;
}

Text formatProfile(const Profile& p) {
    validateProfile(p);
    Text marker = profileMarker(p);
    Text out = marker + u"\n" + p.name + u"\n" + p.source + u"\n" + signedDecimal(p.edition) + u"\n" +
               (p.hdMode ? u"1" : u"0") + u"\n" + decimal(p.balancingMask) + u"\n" + signedDecimal(p.displayMode) +
               u"\n" + p.exeDigest + u"\n";
    // The marker's last character is its level. Level 3 writes this line and the next, in the
    // order parseProfile reads them.
    if (marker.back() != u'1')
        out += p.hdVersion + u" " + p.balancingVersion + u" " + p.hdDigest + u" " + decimal(p.balancingCount) + u"\n";
    if (marker.back() == u'3') out += p.fxpVersion + u" " + decimal(p.fxpFlags) + u"\n";
    return out;
}

Text profileTextFromBytes(std::string_view bytes) {
    require(bytes.size() % 2 == 0 && bytes.size() <= kMaxProfileTextBytes, u"Beschädigte Profildatei.");
    Text out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Low byte first: 0x52 0x00 gives u'R'. The unsigned casts keep bytes from 0x80 up from
        // being sign-extended into the other half.
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        require(out[i] != u'\0', u"Profildatei unlesbar.");
    }
    return out;
}

Text lockFileText(std::uint32_t lock) { return decimal(lock); }

int effectiveDisplayMode(std::int32_t stored) { return stored >= 0 && stored <= 2 ? stored : 0; }

int stepDisplayMode(std::int32_t stored, int step) {
    // Reducing step first keeps the sum between -2 and 4, so a large step cannot overflow. From
    // mode 0, step -1 gives -1, which becomes 2.
    int m = (effectiveDisplayMode(stored) + step % 3) % 3;
    return m < 0 ? m + 3 : m;
}

Text hdStatusText(const Profile& p) { return p.hdMode ? p.hdVersion + u" aktiv" : Text(u"Aus"); }

Text balancingStatusText(const Profile& p) {
    if (p.balancingMask == 0) return u"Aus";
    // Each set bit is one active change: mask 0x3FFFFF with count 22 shows 22 von 22.
    return p.balancingVersion + u"   /   " + decimal(static_cast<unsigned>(std::popcount(p.balancingMask))) +
           u" von " + decimal(p.balancingCount);
}

Text bundesligaStatusText(const Profile& p) {
    Text ref = referenceDigest(kRefD61Exe);
    // The digest also recognises a D6.1 program in a profile whose marker does not say so.
    return p.d61 || (!ref.empty() && p.exeDigest == ref) ? u"D6.1 aktiv" : u"Experimentell";
}

Text fxpStatusText(const Profile& p) {
    if (p.fxpFlags == 0) return u"Aus";
    return (p.fxpVersion.empty() ? Text(u"1.50") : p.fxpVersion) + u" aktiv";
}

}  // namespace launcher
