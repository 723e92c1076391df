#pragma once
// Primitives for reading untrusted archive bytes: a byte cursor with length-prefixed
// strings, bounded field reads and bounded decompression. Every archive the launcher
// opens is read only through these, so that no field can make a read run past its buffer
// and no stream can make decompression grow past what its caller expects.
#include "launcher/base/text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace launcher {

using Bytes = std::vector<std::uint8_t>;

// A read position over bytes the cursor does not own.
struct ByteCursor {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;

    ByteCursor() = default;
    ByteCursor(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    explicit ByteCursor(const Bytes& b) : data(b.data()), size(b.size()) {}
    std::size_t remaining() const { return size - pos; }
};

// n bytes from the cursor; "Ungültiges Datenfeld." when fewer remain.
Bytes readBytes(ByteCursor& cursor, std::size_t n);
// Four bytes, little-endian.
std::uint32_t readU32(ByteCursor& cursor);
// u32 count (at most 256), then that many non-zero bytes, each widened to one character.
Text readString(ByteCursor& cursor);

// n bytes at start + offset of the buffer [start, end); "Ungültiges Datenfeld." unless
// offset <= length and n <= length - offset (written so that no sum can overflow).
Bytes readField(const std::uint8_t* start, const std::uint8_t* end, std::size_t offset, std::size_t n);

enum class InflateFormat { raw, zlib };

// Raw deflate (RFC 1951) or zlib (RFC 1950, Adler-32 checked, nothing behind the stream).
// The decoder writes into a buffer of `limit` bytes and stops when its output does not
// fit: a small stream that would expand to gigabytes costs the limit in memory, never its
// full size. "Entpacken fehlgeschlagen." on any decoder error, an empty result or one
// above limit.
Bytes inflateBounded(const std::uint8_t* data, std::size_t length, InflateFormat format, std::size_t limit);
// The same into `out`, whose memory is reused: for callers that unpack many entries in a
// row and pass the bytes on as text. False (and `out` unspecified) where inflateBounded
// throws.
bool inflateBoundedInto(const std::uint8_t* data, std::size_t length, InflateFormat format, std::size_t limit,
                        std::string& out);
// The same into the caller's buffer [out, out + limit): the number of bytes that came
// out, nullopt where inflateBounded throws (the buffer's content is then unspecified).
// Safe to call from several threads at once.
std::optional<std::size_t> inflateBoundedTo(const std::uint8_t* data, std::size_t length, InflateFormat format,
                                            std::uint8_t* out, std::size_t limit);

// bzip2 into a buffer of exactly `size` bytes. nullopt when the decoder fails, including
// when the stream would produce more than `size`; otherwise the bytes it produced, which
// the caller compares with the size it requires (a shorter result means a truncated member).
std::optional<Bytes> bunzipExact(const std::uint8_t* data, std::size_t length, std::size_t size);

}  // namespace launcher
