#pragma once
// Strict readers for the decimal numbers, version texts and lower-case hex that reach the
// launcher from its own files, the update feed and packages. Every violation throws
// "Ungültige Versionsangaben": a lenient reader here would let a malformed feed or profile
// file through with a guessed value.
#include "launcher/base/text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace launcher {

// Four components; a version of two or three components has the missing ones 0.
using Version = std::array<std::uint32_t, 4>;

// 1 to 10 ASCII digits, no leading zero unless exactly "0", value at most `maximum`.
std::uint32_t parseNumber(TextView text, std::uint32_t maximum);

// 1 to 23 characters, not ending in '.', two to four components of at most 99,999.
Version parseVersion(TextView text);

// True when `a` is a non-empty version greater than `b`. An empty `b` stands for
// "nothing installed yet" and is older than every version; a malformed text throws.
bool versionNewer(TextView a, TextView b);

// Exactly 2 * count characters of "0123456789abcdef", high nibble first.
std::vector<std::uint8_t> parseHex(std::string_view text, std::size_t count);
std::vector<std::uint8_t> parseHex(TextView text, std::size_t count);

// True when `text` is 64 lower-case hex digits (the form every SHA-256 value takes).
bool isSha256Text(TextView text);

}  // namespace launcher
