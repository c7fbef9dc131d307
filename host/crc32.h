#pragma once

#include <cstdint>

// The standard reflected CRC-32 (polynomial 0xEDB88320, as zlib): crc_update(0, data)
// of "123456789" is 0xCBF43926; a running crc continues over more data. n <= 0
// answers crc unchanged.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, int32_t n) noexcept;
