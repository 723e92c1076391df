#pragma once
// Members stored at known places of a known container (the banner pictures of the league
// module): each is checked against its table entry, unpacked and handed on in table order.
#include "launcher/content/readers.h"

#include <functional>
#include <string>
#include <vector>

namespace launcher {

struct BlockEntry {
    Text name;                // target file name
    std::uint32_t offset = 0;
    std::uint32_t stored = 0;  // method byte plus compressed data
    std::uint32_t size = 0;    // unpacked size
    std::string sha256;        // 64 lower-case hex digits
};

struct BlockMessages {
    Text badIndex = u"Ungültiger Bandenindex.";
    Text cannotUnpack;  // a bzip2 member the decoder refuses
    Text incomplete;    // a member that unpacks to another size
};

// Receives each finished entry before the next one is read; writes and proves it.
using BlockSink = std::function<void(const BlockEntry&, const Bytes&)>;

// Method byte 1 = zlib, 2 = bzip2, anything else "Unbekannte Kompression.".
void readBlocks(const std::uint8_t* container, std::size_t length, const std::vector<BlockEntry>& entries,
                const BlockMessages& messages, const BlockSink& sink);

}  // namespace launcher
