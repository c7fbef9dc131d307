#pragma once

// Natives entered from compiled code receive managed objects as 32-bit addresses and read
// them in place: an array keeps its length at byte 12 and its elements from byte 16, an
// object its fields at the byte offsets of its class's layout.

#include <cstdint>

#include "romimage/layout/object_header.h"

namespace ManagedArray {

inline int32_t length(uint32_t array) {
  return *reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(array + zarn::romimage::kArrayLengthOffset));
}

template <typename Element>
inline Element* elements(uint32_t array) {
  return reinterpret_cast<Element*>(static_cast<uintptr_t>(array + zarn::romimage::kArrayElementsOffset));
}

// True when [offset, offset + count) lies inside the array (the array not null).
inline bool holds(uint32_t array, int32_t offset, int32_t count) {
  return array != 0 && offset >= 0 && count >= 0 && offset <= length(array) - count;
}

}  // namespace ManagedArray

// The int field at a byte offset of an object.
inline int32_t& intFieldAt(uint32_t object, uint32_t offset) {
  return *reinterpret_cast<int32_t*>(static_cast<uintptr_t>(object + offset));
}
