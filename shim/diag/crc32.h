#pragma once
// CRC-32 with the ZIP polynomial (reflected 0xEDB88320, start and final value inverted):
// the checksum the build checks of the game's code regions compare with the recorded
// values of the supported build.
#include <cstddef>
#include <cstdint>

// `crc` continues an earlier result (0 to start).
std::uint32_t crc32_zip(const void* data, std::size_t size, std::uint32_t crc = 0);
