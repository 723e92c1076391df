// Fuzz target: the table parser and the hex decoder must take any bytes.
#include "builddata/build_data.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& row : build_data::parseRows(text))
        for (auto f : row.fields) (void)build_data::hexBytes(f);
    return 0;
}
