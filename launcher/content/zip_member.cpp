/*
 * Cuts a single member out of an archive held in memory, either by checking a ZIP local header
 * field by field or by inflating a range the caller names. Both functions return their own copy of
 * the bytes and throw when a check fails.
 */
#include "launcher/content/zip_member.h"

#include "launcher/base/require.h"

namespace launcher {

namespace {
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::size_t kLocalHeaderSize = 30;

std::uint16_t u16At(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
// Little-endian whatever the host: the bytes 50 4B 03 04 give 0x04034B50. Widening before the
// shift keeps the top byte out of the sign bit.
std::uint32_t u32At(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
}  // namespace

Bytes storedZipMember(const std::uint8_t* archive, std::size_t length, const ZipMemberRule& rule, const Text& failure) {
    require(length >= kLocalHeaderSize, failure);
    const std::uint8_t* h = archive;
    require(u32At(h) == kLocalHeaderSignature, failure);
    // Any flag (encryption, data descriptor, UTF-8 names) changes how the rest is read.
    require(u16At(h + 6) == 0 && u16At(h + 8) == 0, failure);
    std::uint32_t compressed = u32At(h + 18);
    std::uint32_t size = u32At(h + 22);
    std::uint16_t nameLength = u16At(h + 26);
    std::uint16_t extraLength = u16At(h + 28);
    require(compressed == size && size >= rule.minSize && size <= rule.maxSize, failure);
    require(extraLength == 0 && nameLength == rule.name.size(), failure);
    // Written as a subtraction, which cannot wrap because the length was proved to be at least 30;
    // the same holds for `dataStart` below.
    require(length - kLocalHeaderSize >= nameLength, failure);
    require(std::string_view(reinterpret_cast<const char*>(h + kLocalHeaderSize), nameLength) == rule.name, failure);
    std::size_t dataStart = kLocalHeaderSize + nameLength;
    require(length - dataStart >= size, failure);
    return Bytes(archive + dataStart, archive + dataStart + size);
}

Bytes fixedMember(const std::uint8_t* container, std::size_t length, std::size_t offset, std::size_t stored,
                  std::size_t size, const Text& failure) {
    Bytes raw = readField(container, container + length, offset, stored);
    Bytes out = inflateBounded(raw.data(), raw.size(), InflateFormat::raw, size);
    // Output shorter than expected is refused here too.
    require(out.size() == size, failure);
    return out;
}

}  // namespace launcher
