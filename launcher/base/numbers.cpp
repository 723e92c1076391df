/*
 * Parses text into numbers, versions and bytes by checking each character against the one accepted
 * spelling. parseVersion hands each component to parseNumber, versionNewer compares two parsed
 * versions, and both parseHex overloads share one template.
 */
#include "launcher/base/numbers.h"

#include "launcher/base/require.h"

namespace launcher {
namespace {

const char16_t kInvalid[] = u"Ungültige Versionsangaben";

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;  // upper case included: digests are compared as text, so one spelling only
}

template <class Char>
std::vector<std::uint8_t> hexOf(std::basic_string_view<Char> text, std::size_t count) {
    // The first condition bounds count before it is doubled, so 2 * count cannot wrap around and
    // match by accident.
    require(count <= text.size() / 2 && text.size() == 2 * count, kInvalid);
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        int hi = hexDigit(static_cast<char16_t>(text[2 * i]));
        int lo = hexDigit(static_cast<char16_t>(text[2 * i + 1]));
        require(hi >= 0 && lo >= 0, kInvalid);
        // "a3" gives 10 << 4 | 3 = 163.
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

}  // namespace

std::uint32_t parseNumber(TextView text, std::uint32_t maximum) {
    // Ten digits reach at most 9,999,999,999, which 64 bits hold easily, so the sum cannot wrap
    // before it is compared with the maximum.
    require(!text.empty() && text.size() <= 10, kInvalid);
    require(text.size() == 1 || text[0] != u'0', kInvalid);
    std::uint64_t value = 0;
    for (char16_t c : text) {
        require(c >= u'0' && c <= u'9', kInvalid);
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    require(value <= maximum, kInvalid);
    return static_cast<std::uint32_t>(value);
}

Version parseVersion(TextView text) {
    // 23 is four components of five digits plus three dots.
    require(!text.empty() && text.size() <= 23 && text.back() != u'.', kInvalid);
    Version v{};
    std::size_t count = 0, start = 0;
    for (;;) {
        std::size_t dot = text.find(u'.', start);
        TextView part = text.substr(start, dot == TextView::npos ? TextView::npos : dot - start);
        // Checked before the write below, so a fifth component throws instead of landing outside
        // the array. An empty component, as in "1..2", is refused by parseNumber.
        require(count < 4, kInvalid);
        v[count++] = parseNumber(part, 99999);
        if (dot == TextView::npos) break;
        start = dot + 1;
    }
    require(count >= 2, kInvalid);
    return v;
}

bool versionNewer(TextView a, TextView b) {
    if (a.empty()) return false;
    // Parsed before b is looked at, so a malformed a throws even when nothing is installed.
    Version va = parseVersion(a);
    if (b.empty()) return true;
    // Arrays compare component by component as numbers: 1.10 is newer than 1.9, and 1.2 equals
    // 1.2.0.
    return va > parseVersion(b);
}

std::vector<std::uint8_t> parseHex(std::string_view text, std::size_t count) { return hexOf(text, count); }
std::vector<std::uint8_t> parseHex(TextView text, std::size_t count) { return hexOf(text, count); }

bool isSha256Text(TextView text) {
    if (text.size() != 64) return false;
    for (char16_t c : text)
        if (hexDigit(c) < 0) return false;
    return true;
}

}  // namespace launcher
