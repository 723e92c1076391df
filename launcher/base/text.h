#pragma once
// Text in the launcher core is UTF-16 code units, as on Windows, so that the host build
// and the Windows build treat every name and message alike.
#include <string>
#include <string_view>

namespace launcher {

using Text = std::u16string;
using TextView = std::u16string_view;

// UTF-8 source text (literals, test tables) to UTF-16.
Text fromUtf8(std::string_view utf8);
// UTF-16 to UTF-8 (diagnostics, test output); unpaired surrogates become U+FFFD.
std::string toUtf8(TextView text);
// Decimal text of an unsigned number.
Text decimal(unsigned long long value);

#ifdef _WIN32
// wchar_t is 16 bits on Windows: the two forms share their code units.
inline std::wstring wide(TextView t) { return std::wstring(t.begin(), t.end()); }
inline Text fromWide(std::wstring_view w) { return Text(w.begin(), w.end()); }
#endif

}  // namespace launcher
