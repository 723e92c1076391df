#pragma once
// The two archive layouts the launcher accepts, so that no general archive library ever
// sees downloaded bytes: the first stored member of a ZIP, and raw deflate members at
// positions a built-in table names.
#include "launcher/content/readers.h"

#include <string_view>

namespace launcher {

struct ZipMemberRule {
    std::string_view name;    // the one member name accepted, compared byte for byte
    std::size_t minSize = 1;  // bounds of the member's size
    std::size_t maxSize = 0;
};

// The member data of the archive's first local file header: signature 0x04034B50, no
// flags, method 0, equal compressed and uncompressed size within the rule's bounds, the
// rule's name and no extra field; the data must lie inside the archive. Central directory
// and further members are ignored. Throws `failure` on any deviation.
Bytes storedZipMember(const std::uint8_t* archive, std::size_t length, const ZipMemberRule& rule, const Text& failure);

// Raw deflate data at [offset, offset + stored) of a container of known size, inflated
// to exactly `size` bytes. The field and decoder checks throw their own messages; a
// result of another size throws `failure`.
Bytes fixedMember(const std::uint8_t* container, std::size_t length, std::size_t offset, std::size_t stored,
                  std::size_t size, const Text& failure);

}  // namespace launcher
