// Fuzz targets of the archive readers (host). One file, one target per READER_TARGET:
//   inflate      inflateBounded: byte 0 picks the format, bytes 1-2 the limit
//   zip_member   storedZipMember over the whole input
//   read_blocks  readBlocks: byte 0 = entry count (1-4), 12 bytes per entry (offset,
//                stored length, size as u32), the rest is the container
//   byte_cursor  readU32, readString and readField driven by the input itself
// Every input must end in a result or a Failure; results must keep their bounds.
#include "launcher/base/require.h"
#include "launcher/content/block_reader.h"
#include "launcher/content/readers.h"
#include "launcher/content/zip_member.h"

#include <cstdlib>

using namespace launcher;

namespace {
[[maybe_unused]] std::uint32_t u32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
void check(bool c) {
    if (!c) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
#if READER_TARGET == 1
        if (size < 3) return 0;
        InflateFormat format = data[0] & 1 ? InflateFormat::zlib : InflateFormat::raw;
        std::size_t limit = (std::size_t(data[1]) | std::size_t(data[2]) << 8) + 1;
        Bytes out = inflateBounded(data + 3, size - 3, format, limit);
        check(!out.empty() && out.size() <= limit);
#elif READER_TARGET == 2
        Bytes m = storedZipMember(data, size, ZipMemberRule{"6100001.r3mod", 1, 1 << 20}, u"bad");
        check(!m.empty() && m.size() <= (1u << 20) && m.size() + 30 <= size);
#elif READER_TARGET == 3
        if (size < 1) return 0;
        std::size_t count = data[0] % 4 + 1;
        if (size < 1 + 12 * count) return 0;
        std::vector<BlockEntry> entries;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = data + 1 + 12 * i;
            // Sizes up to 1 MiB keep a run's memory small; the bound itself is what is tested.
            entries.push_back({u"x.bmp", u32(e), u32(e + 4), u32(e + 8) % (1u << 20), std::string(64, '0')});
        }
        const std::uint8_t* container = data + 1 + 12 * count;
        std::size_t length = size - 1 - 12 * count;
        BlockMessages msg;
        msg.cannotUnpack = u"unpack";
        msg.incomplete = u"incomplete";
        readBlocks(container, length, entries, msg, [&](const BlockEntry& e, const Bytes& b) { check(b.size() == e.size); });
#elif READER_TARGET == 4
        ByteCursor c(data, size);
        while (c.remaining() > 0) {
            std::size_t before = c.pos;
            std::uint32_t op = readU32(c);
            if (op & 1) {
                Text t = readString(c);
                check(t.size() <= 256 && t.find(u'\0') == Text::npos);
            } else {
                Bytes f = readField(data, data + size, op >> 8, c.remaining());
                check(f.size() <= size);
                readBytes(c, c.remaining() / 2);
            }
            check(c.pos > before && c.pos <= size);
        }
#else
#error "READER_TARGET must be 1 to 4"
#endif
    } catch (const Failure&) {
    }
    return 0;
}
