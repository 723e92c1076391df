#include "launcher/content/readers.h"

#include "launcher/base/require.h"

#include <bzlib.h>
#include <libdeflate.h>

#include <limits>

namespace launcher {

namespace {
const char16_t* const kBadField = u"Ungültiges Datenfeld.";
const char16_t* const kUnpackFailed = u"Entpacken fehlgeschlagen.";
constexpr std::uint32_t kMaxStringBytes = 256;
}  // namespace

Bytes readBytes(ByteCursor& c, std::size_t n) {
    require(n <= c.remaining(), kBadField);
    Bytes out(c.data + c.pos, c.data + c.pos + n);
    // Moves only after the check and the copy, so a refused read leaves the cursor where it was.
    c.pos += n;
    return out;
}

std::uint32_t readU32(ByteCursor& c) {
    require(c.remaining() >= 4, kBadField);
    const std::uint8_t* p = c.data + c.pos;
    c.pos += 4;
    // Each byte is widened before the shift, as a plain int could overflow at << 24. The bytes 78
    // 56 34 12 give 0x12345678.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

Text readString(ByteCursor& c) {
    std::uint32_t n = readU32(c);
    require(n <= kMaxStringBytes, kBadField);
    Bytes raw = readBytes(c, n);
    Text out;
    out.reserve(n);
    for (std::uint8_t b : raw) {
        // A 0 byte would end the name early in every Windows call that sees it.
        require(b != 0, kBadField);
        // Each byte becomes the code unit of the same value, so 0xE4 is U+00E4; UTF-8 sequences
        // are not decoded.
        out += static_cast<char16_t>(b);
    }
    return out;
}

Bytes readField(const std::uint8_t* start, const std::uint8_t* end, std::size_t offset, std::size_t n) {
    std::size_t length = static_cast<std::size_t>(end - start);
    // The offset test protects the subtraction: for 100 bytes, offset 90 allows n up to 10, and
    // offset 101 stops before 100 - 101 could wrap.
    require(offset <= length && n <= length - offset, kBadField);
    return Bytes(start + offset, start + offset + n);
}

namespace {

// One decoder's working state (about 10 KB): made per call, so that the job thread and the
// HD install's workers never share one.
struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

}  // namespace

std::optional<std::size_t> inflateBoundedTo(const std::uint8_t* data, std::size_t length, InflateFormat format,
                                            std::uint8_t* out, std::size_t limit) {
    if (limit == 0 || (length > 0 && data == nullptr)) return std::nullopt;
    Decompressor dec;
    if (!dec.d) return std::nullopt;
    // The decoder writes into [out, out + limit) and nowhere else; output that does not fit
    // ends it with "insufficient space", so a stream that would expand to gigabytes costs
    // the limit and no more.
    static const std::uint8_t kNothing = 0;
    const std::uint8_t* in = length ? data : &kNothing;
    std::size_t produced = 0, consumed = 0;
    const libdeflate_result rc =
        format == InflateFormat::zlib
            ? libdeflate_zlib_decompress_ex(dec.d, in, length, out, limit, &consumed, &produced)
            : libdeflate_deflate_decompress(dec.d, in, length, out, limit, &produced);
    if (rc != LIBDEFLATE_SUCCESS || produced == 0 || produced > limit) return std::nullopt;
    // A zlib stream ends with its Adler-32: bytes behind it mean the stream is not the one
    // the caller was told it is (a raw member may be followed by padding of its container).
    if (format == InflateFormat::zlib && consumed != length) return std::nullopt;
    return produced;
}

bool inflateBoundedInto(const std::uint8_t* data, std::size_t length, InflateFormat format, std::size_t limit,
                        std::string& out) {
    if (limit == 0) return false;
    out.resize(limit);
    const std::optional<std::size_t> size =
        inflateBoundedTo(data, length, format, reinterpret_cast<std::uint8_t*>(out.data()), limit);
    if (!size) return false;
    out.resize(*size);
    return true;
}

Bytes inflateBounded(const std::uint8_t* data, std::size_t length, InflateFormat format, std::size_t limit) {
    require(limit > 0, kUnpackFailed);
    Bytes result(limit);
    const std::optional<std::size_t> size = inflateBoundedTo(data, length, format, result.data(), limit);
    require(size.has_value(), kUnpackFailed);
    result.resize(*size);
    return result;
}

std::optional<Bytes> bunzipExact(const std::uint8_t* data, std::size_t length, std::size_t size) {
    // The bzip2 call takes unsigned lengths. Without this test a size of 2^32 + 5 would be cut
    // down to 5.
    if (size == 0 || size > std::numeric_limits<unsigned>::max() || length > std::numeric_limits<unsigned>::max())
        return std::nullopt;
    Bytes out(size);
    // Goes in as the capacity of out and comes back as the number of bytes written, so the resize
    // below can only shrink.
    unsigned produced = static_cast<unsigned>(size);
    // The library takes a non-const source pointer but only reads it.
    int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &produced,
                                        const_cast<char*>(reinterpret_cast<const char*>(data)),
                                        static_cast<unsigned>(length), /*small=*/0, /*verbosity=*/0);
    if (rc != BZ_OK) return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace launcher
