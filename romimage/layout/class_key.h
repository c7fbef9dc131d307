#pragma once

// Class keys: 32-bit names of (package, class name, array dimensions) triples.
//   primitive type:  its type code 4 to 11
//   image key:       (image index << 16) | id in that image's class lookup table
//   registry key:    0xfffe0000 | (group << 8) | slot, kept by the class registry itself

#include <cstdint>

namespace zarn::romimage {

inline constexpr uint32_t kFirstPrimitiveTypeCode = 4;
inline constexpr uint32_t kLastPrimitiveTypeCode = 11;
inline constexpr uint32_t kRegistryKeyBase = 0xfffe0000;
inline constexpr uint32_t kRomImageIndex = 0;

constexpr bool isPrimitiveTypeCode(uint32_t key) {
  return key >= kFirstPrimitiveTypeCode && key <= kLastPrimitiveTypeCode;
}
constexpr uint32_t imageClassKey(uint32_t imageIndex, uint32_t idInTable) {
  return imageIndex << 16 | idInTable;
}
constexpr uint32_t imageIndexOfKey(uint32_t key) { return key >> 16; }
constexpr bool isRegistryKey(uint32_t key) { return (key & 0xffff0000) == kRegistryKeyBase; }
constexpr uint32_t registryClassKey(uint32_t group, uint32_t slot) {
  return kRegistryKeyBase | group << 8 | slot;
}

}  // namespace zarn::romimage
