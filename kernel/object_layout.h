#pragma once

// Heap memory as the allocator sees it. Every managed object (heap or ROM image) starts with
// the three header words of romimage/layout/object_header.h; the word below its vtable (the
// size word) gives its byte size. The heap area of every chunk is cut into blocks that start
// at multiples of 32 and are either objects or free blocks:
//
//   FreeBlock  word 0  its own address + 16
//              word 1  0
//              word 2  next free block (the free list ends at the sentinel)
//              word 3  size in bytes, a multiple of 32, at least 32
//
// Word 0 of a free block points 16 bytes into the block, so the word below that "vtable" is
// the block's own size word: a walk treats a free block as an object of that size.

#include <cstdint>

#include "romimage/layout/class_record.h"
#include "romimage/layout/object_header.h"
#include "romimage/layout/vtable.h"

namespace ObjectLayout {

inline constexpr uint32_t kBlockSize = 32;

constexpr uint32_t roundUpToBlock(uint32_t bytes) { return (bytes + (kBlockSize - 1)) & ~(kBlockSize - 1); }

inline uint32_t addressOf(const void* pointer) { return zarn::romimage::addressOf(pointer); }

// Mutable access to a word of heap memory (or of test memory standing in for it) by its
// 32-bit address.
inline uint32_t& wordAt(uint32_t address) {
  return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address));
}

// Header word 1 (romimage/layout/object_header.h names the mark, ROM and pin-count bits).
inline constexpr uint32_t kHeaderWordOffset = 4;
// Header word 2: the lock word.
inline constexpr uint32_t kLockWordOffset = 8;
// The reference list lies below the vtable: the entry for position p is the signed half-word
// at p - 22.
inline constexpr uint32_t kMapEntryOffset = -zarn::romimage::kVtableReferenceListOffset;
inline constexpr uint32_t kPinCountOne = 0x10;
// ROM-like (bit 1) or pinned (bits 4-7): the object never moves.
inline constexpr uint32_t kImmovableBits = zarn::romimage::kRomMarkBit | zarn::romimage::kPinCountMask;
// Bits 0-2 exactly 3: an object of the ROM image (bits 2 and 3 stay zero in the heap).
inline constexpr uint32_t kBuiltInRomMask = 0x7;

// Arrays: length at byte 12, elements from byte 16.
inline constexpr uint32_t kArrayLengthOffset = zarn::romimage::kArrayLengthOffset;
inline constexpr uint32_t kArrayElementsOffset = zarn::romimage::kArrayElementsOffset;
// The largest array length is below 0x7fff0000 >> log2(element size).
inline constexpr uint32_t kArrayLengthBound = 0x7fff0000;

// FreeBlock words.
inline constexpr uint32_t kFreeBlockMarkerBias = 16;
inline constexpr uint32_t kFreeBlockNextOffset = 8;
inline constexpr uint32_t kFreeBlockSizeOffset = 12;

inline bool isFreeBlock(uint32_t block) { return wordAt(block) == block + kFreeBlockMarkerBias; }
inline uint32_t& freeBlockNext(uint32_t block) { return wordAt(block + kFreeBlockNextOffset); }
inline uint32_t& freeBlockSize(uint32_t block) { return wordAt(block + kFreeBlockSizeOffset); }

inline void writeFreeBlock(uint32_t block, uint32_t size, uint32_t next) {
  wordAt(block) = block + kFreeBlockMarkerBias;
  wordAt(block + kHeaderWordOffset) = 0;
  freeBlockNext(block) = next;
  freeBlockSize(block) = size;
}

// A walk of the free list ends at the block whose size plus one is not positive: only the
// sentinel's 0x7fffffff does that, and no request reaches that size.
inline bool isSentinelSize(uint32_t size) { return static_cast<int32_t>(size + 1) <= 0; }

// Objects.
inline uint32_t vtableOf(uint32_t object) { return wordAt(object); }
inline uint32_t headerWord(uint32_t object) { return wordAt(object + kHeaderWordOffset); }
inline uint32_t sizeWordOf(uint32_t object) { return zarn::romimage::VtableView(vtableOf(object)).sizeWord(); }
inline uint32_t classOf(uint32_t object) { return zarn::romimage::VtableView(vtableOf(object)).classRecord(); }
inline int32_t& arrayLength(uint32_t array) {
  return reinterpret_cast<int32_t&>(wordAt(array + kArrayLengthOffset));
}
inline uint32_t& arrayElement(uint32_t array, uint32_t index) {
  return wordAt(array + kArrayElementsOffset + 4 * index);
}

// Array size words: negative; 0x100 for reference elements; log2 of the element size in the
// low two bits.
inline bool isArraySizeWord(uint32_t sizeWord) { return static_cast<int32_t>(sizeWord) < 0; }
inline bool isReferenceArraySizeWord(uint32_t sizeWord) {
  return isArraySizeWord(sizeWord) && (sizeWord & zarn::romimage::kReferenceArraySizeWordFlag) != 0;
}
inline uint32_t elementShift(uint32_t sizeWord) { return sizeWord & 3; }

// The byte size of the object (or free block) at an address, and the end of its block.
inline uint32_t objectSize(uint32_t object) {
  return zarn::romimage::objectByteSize(sizeWordOf(object), arrayLength(object));
}
inline uint32_t blockEnd(uint32_t block) { return block + roundUpToBlock(objectSize(block)); }

// Class records.
inline const zarn::romimage::ClassRecord& classRecord(uint32_t record) {
  return *zarn::romimage::pointerTo<zarn::romimage::ClassRecord>(record);
}

}  // namespace ObjectLayout
