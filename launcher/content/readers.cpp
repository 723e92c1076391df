#include "launcher/content/readers.h"

#include "launcher/base/require.h"

#include <bzlib.h>
#include <lodepng.h>

#include <cstdlib>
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
    c.pos += n;
    return out;
}

std::uint32_t readU32(ByteCursor& c) {
    require(c.remaining() >= 4, kBadField);
    const std::uint8_t* p = c.data + c.pos;
    c.pos += 4;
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
        out += static_cast<char16_t>(b);
    }
    return out;
}

Bytes readField(const std::uint8_t* start, const std::uint8_t* end, std::size_t offset, std::size_t n) {
    std::size_t length = static_cast<std::size_t>(end - start);
    require(offset <= length && n <= length - offset, kBadField);
    return Bytes(start + offset, start + offset + n);
}

namespace {

// LodePNG's inflate with its output capped at `limit` bytes; on success the caller owns
// `*out` (free it with std::free) and at least one byte came out.
bool inflateCapped(const std::uint8_t* data, std::size_t length, InflateFormat format, std::size_t limit,
                   unsigned char** out, std::size_t* size) {
    LodePNGDecompressSettings settings;
    lodepng_decompress_settings_init(&settings);
    settings.max_output_size = limit;
    *out = nullptr;
    *size = 0;
    // LodePNG refuses a null input pointer only by reading it; give it a valid one.
    static const unsigned char kNothing = 0;
    const unsigned char* in = length ? data : &kNothing;
    const unsigned err = format == InflateFormat::zlib ? lodepng_zlib_decompress(out, size, in, length, &settings)
                                                       : lodepng_inflate(out, size, in, length, &settings);
    return err == 0 && *size > 0 && *size <= limit;
}

}  // namespace

bool inflateBoundedInto(const std::uint8_t* data, std::size_t length, InflateFormat format, std::size_t limit,
                        std::string& out) {
    if (limit == 0) return false;
    unsigned char* result = nullptr;
    std::size_t size = 0;
    const bool ok = inflateCapped(data, length, format, limit, &result, &size);
    if (ok) out.assign(reinterpret_cast<const char*>(result), size);
    std::free(result);
    return ok;
}

Bytes inflateBounded(const std::uint8_t* data, std::size_t length, InflateFormat format, std::size_t limit) {
    require(limit > 0, kUnpackFailed);
    unsigned char* out = nullptr;
    std::size_t outSize = 0;
    const bool ok = inflateCapped(data, length, format, limit, &out, &outSize);
    Bytes result;
    if (ok) result.assign(out, out + outSize);
    std::free(out);
    require(ok, kUnpackFailed);
    return result;
}

std::optional<Bytes> bunzipExact(const std::uint8_t* data, std::size_t length, std::size_t size) {
    if (size == 0 || size > std::numeric_limits<unsigned>::max() || length > std::numeric_limits<unsigned>::max())
        return std::nullopt;
    Bytes out(size);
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
