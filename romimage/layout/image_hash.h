#pragma once

// The hash functions of the image's tables. The kernel's run-time lookups use these same
// functions, so a table written at build time is found at run time.

#include <cstdint>

namespace zarn::romimage {

// Name tables: h = h * 31 + b over the bytes taken unsigned, from 0, in 32-bit arithmetic.
inline uint32_t nameHash(const uint8_t* bytes, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; ++i) h = h * 31 + bytes[i];
  return h;
}

// java/lang/String.hashCode: h = 31 * h + c over the UTF-16 units; the intern table and the
// system property table select their chains and rows with it.
inline uint32_t stringHash(const char16_t* chars, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; ++i) h = h * 31 + chars[i];
  return h;
}

// Class lookup tables and the class registry: ((package id >> 4) & 0xff0) | ((class-name id >> 8) & 0xff).
inline uint32_t classTripleHash(uint32_t packageId, uint32_t classNameId) {
  return ((packageId >> 4) & 0xff0) | ((classNameId >> 8) & 0xff);
}

}  // namespace zarn::romimage
