#pragma once

// Call-site maps: for every return address of one stretch of compiled code, the bitmap of
// the registers and frame words that hold references there.
//   +0x00 code base: the return address of the first call site
//   +0x04 byte offset from this header to the next map of a chain, 0 for the last
//   +0x08 code length: the map covers return addresses from base to base + length
//   +0x0c entry count n
//   +0x10 bitmap words: how many words the largest decoded bitmap of the map needs
//   +0x14 n entries, strictly ascending by offset, then the descriptor pool.
// An entry holds the word offset of its return address from the base in bits 0-19 and a
// 12-bit descriptor d in bits 20-31:
//   d & 1 == 1  pool:   the bitmap is the pool words from index d >> 1 on; bit 31 of a word
//                       says that another word follows
//   d & 3 == 2  delta:  the previous entry's bitmap with the 5-bit pattern (d >> 1) & 0x1f
//                       toggled into slots d >> 6 to (d >> 6) + 4
//   d & 3 == 0  inline: the 10-bit value d >> 2 as slots 0 to 9
// Slot s is bit s % 31 of bitmap word s / 31. Slots 0 to 5 are the callee-saved registers
// r4 to r9 at the call; slot s >= 6 is the stack word at the call's stack pointer
// + 4 * (s - 6).

#include <cstddef>
#include <cstdint>

namespace zarn::romimage {

struct CallSiteMapHeader {
  uint32_t codeBase;
  uint32_t nextOffset;
  uint32_t codeLength;
  uint32_t entryCount;
  uint32_t bitmapWords;
};
static_assert(offsetof(CallSiteMapHeader, nextOffset) == 0x04);
static_assert(offsetof(CallSiteMapHeader, codeLength) == 0x08);
static_assert(offsetof(CallSiteMapHeader, entryCount) == 0x0c);
static_assert(offsetof(CallSiteMapHeader, bitmapWords) == 0x10);
static_assert(sizeof(CallSiteMapHeader) == 0x14);

inline constexpr uint32_t kCallSiteOffsetBits = 20;
inline constexpr uint32_t kCallSiteOffsetMask = (1u << kCallSiteOffsetBits) - 1;
inline constexpr uint32_t kCallSiteDescriptorLimit = 1u << 12;
inline constexpr uint32_t kSlotsPerBitmapWord = 31;
inline constexpr uint32_t kBitmapContinues = 0x80000000;
inline constexpr uint32_t kInlineSlots = 10;
inline constexpr uint32_t kDeltaPatternSlots = 5;
inline constexpr uint32_t kDeltaSlotLimit = 64;
inline constexpr uint32_t kPoolIndexLimit = 1u << 11;
inline constexpr uint32_t kRegisterSlots = 6;  // r4 to r9

constexpr uint32_t callSiteEntry(uint32_t wordOffset, uint32_t descriptor) {
  return descriptor << kCallSiteOffsetBits | wordOffset;
}
constexpr uint32_t inlineDescriptor(uint32_t slots) { return slots << 2; }
constexpr uint32_t poolDescriptor(uint32_t poolIndex) { return poolIndex << 1 | 1; }
// The pattern's bit 0 is the form bit: the first slot always toggles.
constexpr uint32_t deltaDescriptor(uint32_t firstSlot, uint32_t pattern) {
  return firstSlot << 6 | (pattern & 0x1f) << 1;
}

// Entry of word offset t by binary search: the entry whose offset is t, or for an offset
// that is no call site the last entry below it. n must not be 0.
uint32_t findCallSiteEntry(const uint32_t* entries, uint32_t n, uint32_t t);

// XORs the bitmap of entry `index` into a cleared buffer and answers the highest word
// index written. A delta entry continues with its predecessor.
uint32_t decodeCallSiteEntry(const uint32_t* entries, const uint32_t* pool, uint32_t index,
                             uint32_t* buffer);

// Word k of a decoded bitmap whose highest word index is `highest`: bit 31 set when
// another word follows, 0 beyond the bitmap.
uint32_t callSiteBitmapWord(const uint32_t* buffer, uint32_t highest, uint32_t k);

class CallSiteMapView {
 public:
  explicit CallSiteMapView(uint32_t header);

  uint32_t address() const { return address_; }
  uint32_t codeBase() const;
  uint32_t codeEnd() const;
  uint32_t entryCount() const;
  uint32_t bitmapWords() const;
  // Header of the next map of the chain, or 0.
  uint32_t next() const;
  const uint32_t* entries() const;
  const uint32_t* pool() const;

  // Clears words 0 to previousHighest of the buffer (at least bitmapWords() long), decodes
  // the bitmap of the return address into it and answers its highest word index.
  uint32_t decode(uint32_t returnAddress, uint32_t* buffer, uint32_t previousHighest) const;

 private:
  const CallSiteMapHeader* header() const;

  uint32_t address_;
};

}  // namespace zarn::romimage
