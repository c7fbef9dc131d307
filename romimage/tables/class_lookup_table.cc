/*
 * Reads a class lookup table in place. The constructor turns the shape byte into a key shift and
 * masks once. find probes groups from the hash's group and moves on only past full ones, and
 * entryOfKey turns a key's group and position straight back into an entry.
 */
#include "romimage/tables/class_lookup_table.h"

#include "romimage/layout/image_memory.h"

namespace zarn::romimage {

ClassLookupTableView::ClassLookupTableView(uint32_t address) : address_(address) {
  auto header = pointerTo<ClassLookupTableHeader>(address);
  // Shape 0x34 gives P = 3 and 16 groups: shift 4 (the position field plus the ROM bit), group
  // mask 15, and position mask 7, the most entries a group holds.
  uint32_t positionBits = header->shape >> 4;
  shift_ = positionBits + 1;
  groupMask_ = (1u << (header->shape & 0xf)) - 1;
  positionMask_ = (1u << positionBits) - 1;
}

uint32_t ClassLookupTableView::entryCount() const {
  return pointerTo<ClassLookupTableHeader>(address_)->entryCount;
}

uint32_t ClassLookupTableView::groupTable(uint32_t group) const {
  return load32(address_ + kClassLookupGroupsOffset + 4 * group);
}

uint32_t ClassLookupTableView::groupEntryCount(uint32_t group) const {
  uint32_t table = groupTable(group);
  return table == 0 ? 0 : load32(table);
}

const ClassLookupEntry* ClassLookupTableView::groupEntry(uint32_t group, uint32_t index) const {
  return pointerTo<ClassLookupEntry>(groupTable(group) + 4 + sizeof(ClassLookupEntry) * index);
}

const ClassLookupEntry* ClassLookupTableView::find(uint32_t hash, uint16_t packageId,
                                                   uint16_t classNameId, uint16_t dimensions) const {
  uint32_t first = hash & groupMask_;
  uint32_t group = first;
  do {
    // A group with no table was never filled, so nothing overflowed past it.
    if (groupTable(group) == 0) return nullptr;
    uint32_t count = groupEntryCount(group);
    for (uint32_t i = 0; i < count; ++i) {
      const ClassLookupEntry* entry = groupEntry(group, i);
      if (entry->packageId == packageId && entry->classNameId == classNameId &&
          entry->dimensions == dimensions) {
        return entry;
      }
    }
    // Only a full group may have sent classes of this hash on to the following groups.
    if (count != positionMask_) return nullptr;
    group = (group + 1) & groupMask_;
  } while (group != first);
  return nullptr;
}

const ClassLookupEntry* ClassLookupTableView::entryOfKey(uint32_t key) const {
  uint32_t group = (key >> shift_) & groupMask_;
  uint32_t position = key & positionMask_;
  // With shift 4, key 0x23 is group 2, position 3, which is entry index 2; position 0, or one past
  // the group's count, names nothing.
  if (position == 0 || position > groupEntryCount(group)) return nullptr;
  return groupEntry(group, position - 1);
}

}  // namespace zarn::romimage
