#pragma once

// The header that every managed object carries, in the heap and in the ROM image alike:
// word 0 the class's vtable, word 1 the header word (identity hash in bits 8-31, flags in
// bits 0-7), word 2 the lock word; instance fields follow from byte 12. Arrays keep their
// signed length at byte 12 and their elements from byte 16.

#include <cstddef>
#include <cstdint>

namespace zarn::romimage {

struct ObjectHeader {
  uint32_t vtable;
  uint32_t headerWord;
  uint32_t lockWord;
};
static_assert(offsetof(ObjectHeader, vtable) == 0);
static_assert(offsetof(ObjectHeader, headerWord) == 4);
static_assert(offsetof(ObjectHeader, lockWord) == 8);
static_assert(sizeof(ObjectHeader) == 12);

struct ArrayHeader {
  ObjectHeader object;
  int32_t length;
};
static_assert(offsetof(ArrayHeader, length) == 12);
static_assert(sizeof(ArrayHeader) == 16);

inline constexpr uint32_t kObjectFieldsOffset = 12;
inline constexpr uint32_t kArrayLengthOffset = 12;
inline constexpr uint32_t kArrayElementsOffset = 16;

// Header word flags.
inline constexpr uint32_t kMarkBit = 0x1;
inline constexpr uint32_t kRomMarkBit = 0x2;
inline constexpr uint32_t kRomObjectFlags = kMarkBit | kRomMarkBit;
inline constexpr uint32_t kPinCountMask = 0xf0;
inline constexpr uint32_t kIdentityHashShift = 8;
inline constexpr uint32_t kIdentityHashMask = 0xffffff;

// Header word of an object of the ROM image: its precomputed nonzero 24-bit hash and the
// flags that keep the collector from marking, moving or freeing it.
constexpr uint32_t romHeaderWord(uint32_t identityHash) {
  return (identityHash & kIdentityHashMask) << kIdentityHashShift | kRomObjectFlags;
}

// Lock word of ROM object number n: its lock lives in slot n of the ROM lock table. Class
// records and String objects are numbered; ROM arrays all use slot 0.
constexpr uint32_t romLockWord(uint32_t objectNumber) { return objectNumber << 1 | 1; }
inline constexpr uint32_t kUnnumberedRomLockWord = romLockWord(0);

// The identity-hash generator: a 32-bit seed stepped by shifting in bit 13 XOR bit 22; a
// hash is the low 24 bits of the seed. The kernel hands out hashes of heap objects from the
// same generator, starting at kIdentityHashSeed.
inline constexpr uint32_t kIdentityHashSeed = 0x0F123456;

constexpr uint32_t stepIdentityHashSeed(uint32_t seed) {
  return seed << 1 | (((seed >> 13) ^ (seed >> 22)) & 1);
}

// Hands out the identity hashes of ROM objects in the builder's allocation order.
class RomIdentityHashes {
 public:
  uint32_t next() {
    do {
      seed_ = stepIdentityHashSeed(seed_);
    } while ((seed_ & kIdentityHashMask) == 0);
    return seed_ & kIdentityHashMask;
  }
  uint32_t nextHeaderWord() { return romHeaderWord(next()); }

 private:
  uint32_t seed_ = kIdentityHashSeed;
};

}  // namespace zarn::romimage
