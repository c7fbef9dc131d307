#pragma once

// Vtables and interface tables. Offsets are relative to the vtable address V that objects
// and class records point to:
//   below V - 22  the reference-offset list continues downwards
//   V - 22        first entry of the reference-offset list (signed 16-bit)
//   V - 20        ancestor at depth 4, V - 16 depth 3, V - 12 depth 2, V - 8 depth 1 (or 0)
//   V - 4         size word
//   V + 0         the class record
//   V + 4         first interface-table entry of the class, or 0
//   V + 8 + 4k    slot k: code address of virtual method k

#include <cstddef>
#include <cstdint>

#include "romimage/layout/image_memory.h"

namespace zarn::romimage {

inline constexpr int32_t kVtableClassRecordOffset = 0;
inline constexpr int32_t kVtableFirstInterfaceEntryOffset = 4;
inline constexpr int32_t kVtableFirstSlotOffset = 8;
inline constexpr int32_t kVtableSizeWordOffset = -4;
inline constexpr int32_t kVtableReferenceListOffset = -22;
inline constexpr uint32_t kDisplayDepths = 4;

// Position of the ancestor at depth 1 to 4 in the display.
constexpr int32_t vtableAncestorOffset(uint32_t depth) { return -4 - 4 * static_cast<int32_t>(depth); }
static_assert(vtableAncestorOffset(1) == -8 && vtableAncestorOffset(4) == -20);

// Size word of an array type: 0x80000000, 0x100 for reference elements, log2 of the element size.
inline constexpr uint32_t kArraySizeWordFlag = 0x80000000;
inline constexpr uint32_t kReferenceArraySizeWordFlag = 0x100;
constexpr uint32_t arraySizeWord(uint32_t log2ElementSize, bool referenceElements) {
  return kArraySizeWordFlag | (referenceElements ? kReferenceArraySizeWordFlag : 0) | log2ElementSize;
}
inline constexpr uint32_t kReferenceArraySizeWord = arraySizeWord(2, true);
static_assert(kReferenceArraySizeWord == 0x80000102);

// Byte size of an object: the size word of an ordinary class, or the array's length
// shifted by the element size plus the 16-byte array header.
constexpr uint32_t objectByteSize(uint32_t sizeWord, int32_t length) {
  return static_cast<int32_t>(sizeWord) >= 0 ? sizeWord
                                             : (static_cast<uint32_t>(length) << (sizeWord & 3)) + 16;
}

// The terminator of a reference-offset list of n offsets.
constexpr int16_t referenceListTerminator(uint32_t count) { return static_cast<int16_t>(-2 * static_cast<int32_t>(count)); }

struct InterfaceTableEntry {
  uint32_t interfaceRecord;  // the interface's class record
  uint32_t next;             // next entry of the class's chain, or 0
  // then one code address per method of the interface, in its declaration order
};
static_assert(offsetof(InterfaceTableEntry, next) == 4);
static_assert(sizeof(InterfaceTableEntry) == 8);
inline constexpr uint32_t kInterfaceEntryImplementationsOffset = 8;

class VtableView {
 public:
  explicit VtableView(uint32_t address) : v_(address) {}

  uint32_t address() const { return v_; }
  uint32_t classRecord() const { return load32(v_); }
  uint32_t firstInterfaceEntry() const { return load32(v_ + kVtableFirstInterfaceEntryOffset); }
  uint32_t slot(uint32_t k) const { return load32(v_ + kVtableFirstSlotOffset + 4 * k); }
  uint32_t sizeWord() const { return load32(v_ + kVtableSizeWordOffset); }
  bool isArray() const { return static_cast<int32_t>(sizeWord()) < 0; }
  // The ancestor at depth 1 to 4, or 0 for a depth below the class's own.
  uint32_t ancestor(uint32_t depth) const { return load32(v_ + vtableAncestorOffset(depth)); }

  // Reference-offset list: offsets at V - 22, V - 24, ... up to the terminator -2n.
  uint32_t referenceOffsetCount() const {
    uint32_t n = 0;
    while (referenceOffset(n) > 0) ++n;
    return n;
  }
  int16_t referenceOffset(uint32_t index) const {
    return loadSigned16(v_ + kVtableReferenceListOffset - 2 * static_cast<int32_t>(index));
  }

 private:
  uint32_t v_;
};

}  // namespace zarn::romimage
