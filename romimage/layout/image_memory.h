#pragma once

// Reads of image memory by 32-bit target address. Image data is little-endian and the
// runtime is a 32-bit process, so an image address is a host pointer; the reads go through
// memcpy so that unaligned fields (16-bit entries, name bytes) are read safely.

#include <bit>
#include <cstdint>
#include <cstring>

namespace zarn::romimage {

static_assert(sizeof(void*) == 4, "image addresses are 32-bit: build for the 32-bit target");
static_assert(std::endian::native == std::endian::little, "image words are little-endian");

inline const uint8_t* bytesAt(uint32_t address) {
  return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
}

inline uint32_t addressOf(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

template <typename T>
inline const T* pointerTo(uint32_t address) {
  return reinterpret_cast<const T*>(static_cast<uintptr_t>(address));
}

inline uint8_t load8(uint32_t address) { return *bytesAt(address); }

inline uint16_t load16(uint32_t address) {
  uint16_t value;
  std::memcpy(&value, bytesAt(address), sizeof value);
  return value;
}

inline int16_t loadSigned16(uint32_t address) { return static_cast<int16_t>(load16(address)); }

inline uint32_t load32(uint32_t address) {
  uint32_t value;
  std::memcpy(&value, bytesAt(address), sizeof value);
  return value;
}

}  // namespace zarn::romimage
