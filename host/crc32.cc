/*
 * Computes a reflected CRC-32 (polynomial 0xEDB88320) from a table built at compile time. Because
 * of the inversions, chaining crc32_update over consecutive chunks, starting from 0, gives the CRC
 * of all of them.
 */
#include "host/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

}  // namespace

uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, int32_t n) noexcept {
  if (n <= 0) return crc;
  crc = ~crc;
  for (int32_t i = 0; i < n; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
