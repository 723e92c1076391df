/*
 * Converts text between UTF-8 bytes and UTF-16 code units and writes unsigned numbers as decimal
 * digits, putting U+FFFD where input is malformed instead of failing.
 */
#include "launcher/base/text.h"

namespace launcher {

Text fromUtf8(std::string_view s) {
    Text out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
        else { out += u'\uFFFD'; ++i; continue; }
        // A sequence cut off by the end of the input becomes one U+FFFD, and its remaining bytes
        // are dropped with it.
        if (i + n > s.size()) { out += u'\uFFFD'; break; }
        bool ok = true;
        for (std::size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 2) { ok = false; break; }
            cp = (cp << 6) | (d & 0x3F);
        }
        // Only the lead byte is given up, so the byte that broke the sequence is read again as a
        // start: C3 41 gives U+FFFD and then 'A'.
        if (!ok) { out += u'\uFFFD'; ++i; continue; }
        i += n;
        if (cp >= 0x10000) {
            // U+1F600 minus 0x10000 is 0xF600; its upper ten bits 0x3D give D83D and its lower ten
            // bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string toUtf8(TextView t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t cp = t[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

Text decimal(unsigned long long v) {
    Text out;
    // The body runs at least once so that 0 gives "0"; digits arrive lowest first and go in front,
    // 120 growing as 0, 20, 120.
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v);
    return out;
}

}  // namespace launcher
