#pragma once

// Class lookup tables: every class that can be found by name, and the class keys.
//   +0  (position bits P << 4) | log2 of the group count
//   +1  0
//   +2  number of entries (16-bit)
//   +4  one word per group: the address of its table, or 0
// A group table is an entry count followed by 12-byte ClassLookupEntries. A class's group
// is classTripleHash(package id, class-name id) & (groups - 1); a group holds at most
// 2^P - 1 entries, and a class whose group is full goes to the next group (wrapping). The
// key of the entry at position p (from 1) of group g in image i is
// (i << 16) | (g << (P + 1)) | p; ROM keys also carry the bit 1 << P, which lookups ignore.

#include <cstddef>
#include <cstdint>

namespace zarn::romimage {

struct ClassLookupTableHeader {
  uint8_t shape;          // (position bits << 4) | log2 groups
  uint8_t zero;
  uint16_t entryCount;
};
static_assert(offsetof(ClassLookupTableHeader, entryCount) == 2);
static_assert(sizeof(ClassLookupTableHeader) == 4);
inline constexpr uint32_t kClassLookupGroupsOffset = 4;

struct ClassLookupEntry {
  uint16_t packageId;     // 0 for none
  uint16_t classNameId;   // for an array of a primitive type its type code
  uint16_t dimensions;    // 0 for a class
  uint16_t zero;
  uint32_t classRecord;
};
static_assert(offsetof(ClassLookupEntry, classNameId) == 2);
static_assert(offsetof(ClassLookupEntry, dimensions) == 4);
static_assert(offsetof(ClassLookupEntry, classRecord) == 8);
static_assert(sizeof(ClassLookupEntry) == 12);

class ClassLookupTableView {
 public:
  explicit ClassLookupTableView(uint32_t address);

  uint32_t entryCount() const;
  uint32_t groupCount() const { return groupMask_ + 1; }
  uint32_t keyShift() const { return shift_; }
  uint32_t positionMask() const { return positionMask_; }
  uint32_t groupEntryCount(uint32_t group) const;
  const ClassLookupEntry* groupEntry(uint32_t group, uint32_t index) const;

  // The entry of the triple, searched from the group of hash (classTripleHash); null when
  // no image entry has it.
  const ClassLookupEntry* find(uint32_t hash, uint16_t packageId, uint16_t classNameId,
                               uint16_t dimensions) const;
  // The entry of a class key of this table (the image index and the ROM bit are ignored);
  // null when the key names no entry.
  const ClassLookupEntry* entryOfKey(uint32_t key) const;

 private:
  uint32_t groupTable(uint32_t group) const;

  uint32_t address_;
  uint32_t shift_;
  uint32_t groupMask_;
  uint32_t positionMask_;
};

}  // namespace zarn::romimage
