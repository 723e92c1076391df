#pragma once
// File helpers every launcher step uses: the SHA-256 of a file, the checksum requirement,
// exclusive creation of a new file and the all-or-nothing replacement of a small text
// file. Failures throw the finished German message (`Failure`).
#include "launcher/base/text.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace launcher {

// 64 lower-case hex digits of the file's SHA-256, or of its last `tail` bytes when tail != 0.
Text fileSha256(TextView path, std::uint64_t tail = 0);

// Throws "Prüfsumme stimmt nicht: ..." unless the whole file hashes to `expected`.
void requireSha256(TextView path, TextView expected);

// Creates `path`, which must not exist yet, and writes `count` bytes in one call.
void writeNewFile(TextView path, const void* bytes, std::size_t count);

// Replaces the text file `target` all-or-nothing with `text` as UTF-16LE without BOM.
void writeFileAtomic(TextView target, TextView text);

// The attribute bits of `path`, or none when it is not there (it, or a folder on its way,
// is missing). Attributes that cannot be read are not an answer either way: a caller that
// took them for "absent" would start over where something exists (a lower update serial,
// a second original found behind the real one), so they throw `cantTell`, the message of
// the caller's own step.
std::optional<std::uint32_t> attributesIfPresent(TextView path, TextView cantTell);

}  // namespace launcher
