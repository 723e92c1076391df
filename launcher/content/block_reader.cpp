/*
 * Checks each entry's range in the container, unpacks it by its leading method byte and hands it
 * to the sink; a failure midway leaves the earlier entries already delivered.
 */
#include "launcher/content/block_reader.h"

#include "launcher/base/require.h"

namespace launcher {

namespace {
constexpr std::uint8_t kMethodZlib = 1;
constexpr std::uint8_t kMethodBzip2 = 2;
}  // namespace

void readBlocks(const std::uint8_t* container, std::size_t length, const std::vector<BlockEntry>& entries,
                const BlockMessages& messages, const BlockSink& sink) {
    for (const BlockEntry& e : entries) {
        // The offset is tested first so that the subtraction cannot wrap, and stored must exceed 1
        // because a method byte alone carries no data.
        require(e.offset < length && e.stored > 1 && e.stored <= length - e.offset, messages.badIndex);
        const std::uint8_t* block = container + e.offset;
        const std::uint8_t* packed = block + 1;
        std::size_t packedLength = e.stored - 1;
        Bytes out;
        if (block[0] == kMethodZlib) {
            out = inflateBounded(packed, packedLength, InflateFormat::zlib, e.size);
        } else if (block[0] == kMethodBzip2) {
            auto unpacked = bunzipExact(packed, packedLength, e.size);
            require(unpacked.has_value(), messages.cannotUnpack);
            out = std::move(*unpacked);
        } else {
            fail(u"Unbekannte Kompression.");
        }
        require(out.size() == e.size, messages.incomplete);
        sink(e, out);
    }
}

}  // namespace launcher
