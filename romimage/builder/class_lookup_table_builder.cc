/*
 * Gives each (package, class name, dimensions) triple a place in a group picked by hashing the
 * package and class-name ids, stepping on to the next group when one is full, and turns the group
 * and the 1-based place into the class key. A repeated triple or a full table sets error_ and
 * makes add return 0, and from then on every add returns 0. emit writes a four-byte header, one
 * address word per group (0 for an empty group), then each non-empty group's count and its entries
 * in the order they were added.
 */
#include "romimage/builder/class_lookup_table_builder.h"

#include <utility>

#include "romimage/layout/class_key.h"
#include "romimage/layout/image_hash.h"

namespace zarn::romimage {

namespace {

std::string tripleText(uint16_t packageId, uint16_t classNameId, uint16_t dimensions) {
  return "(package " + std::to_string(packageId) + ", class name " + std::to_string(classNameId) +
         ", dimensions " + std::to_string(dimensions) + ")";
}

}  // namespace

// For kRomClassLookupShape {6, 3} the keys need 3 + 6 + 1 = 10 bits and the smallest is (1 << 6) |
// 1 = 65.
ClassLookupTableBuilder::ClassLookupTableBuilder(std::string label, ClassLookupShape shape)
    : label_(std::move(label)), shape_(shape), groups_(1u << shape.log2Groups) {
  // Keys must stay within the 16 bits of an image's id space, and the smallest key,
  // (1 << P) | 1, above the primitive type codes that serve as keys of the primitive types.
  if (shape.log2Groups + shape.positionBits + 1 > 16) {
    error_ = "class lookup table " + label_ + ": its shape gives keys beyond 16 bits";
  } else if ((1u << shape.positionBits | 1) <= kLastPrimitiveTypeCode) {
    error_ = "class lookup table " + label_ + ": its shape gives keys equal to primitive type codes";
  }
}

uint32_t ClassLookupTableBuilder::entryCount() const { return static_cast<uint32_t>(listed_.size()); }

uint32_t ClassLookupTableBuilder::add(uint16_t packageId, uint16_t classNameId, uint16_t dimensions,
                                      const ImageAddress& record) {
  if (!ok()) return 0;
  // The triple is recorded before the search for room, so a failed search must take it out again
  // at the erase below; otherwise entryCount would count an entry that no group holds.
  if (!listed_.insert({packageId, classNameId, dimensions}).second) {
    error_ = "class lookup table " + label_ + " lists " + tripleText(packageId, classNameId, dimensions) + " twice";
    return 0;
  }
  uint32_t mask = groupCount() - 1;
  // Dimensions are not hashed, so a class and its array types all begin the search in the same
  // group.
  uint32_t first = classTripleHash(packageId, classNameId) & mask;
  uint32_t g = first;
  while (groups_[g].size() >= groupCapacity()) {
    g = (g + 1) & mask;
    if (g == first) {
      error_ = "class lookup table " + label_ + " is full: no room for " + tripleText(packageId, classNameId, dimensions);
      listed_.erase({packageId, classNameId, dimensions});
      return 0;
    }
  }
  groups_[g].push_back({packageId, classNameId, dimensions, record});
  // Positions start at 1 and end at the capacity 2^P - 1, so a position fits in P bits and is
  // never 0. For shape {6, 3}, the third entry of group 2 gets 2 << 7 | 64 | 3 = 323.
  uint32_t position = static_cast<uint32_t>(groups_[g].size());
  uint32_t id = g << (shape_.positionBits + 1) | 1u << shape_.positionBits | position;
  return imageClassKey(kRomImageIndex, id);
}

ImageBlock ClassLookupTableBuilder::emit() const {
  ImageBlock block(label_, 4);
  // Position bits go in the high nibble and log2 of the group count in the low nibble, so {6, 3}
  // gives 0x63.
  block.put8(static_cast<uint8_t>(shape_.positionBits << 4 | shape_.log2Groups));
  block.put8(0);
  block.put16(static_cast<uint16_t>(entryCount()));
  // One zero word per group is reserved first, and each non-empty group's word is filled in with
  // that group's address once the group is reached; empty groups keep 0.
  uint32_t groupWords = block.size();
  block.putZeros(4 * groupCount());
  for (uint32_t g = 0; g < groupCount(); ++g) {
    if (groups_[g].empty()) continue;
    block.setAddress(groupWords + 4 * g, block.here());
    block.put32(static_cast<uint32_t>(groups_[g].size()));
    // Each entry holds the three 16-bit ids, a zero 16-bit pad and the record's address.
    for (const Entry& e : groups_[g]) {
      block.put16(e.packageId);
      block.put16(e.classNameId);
      block.put16(e.dimensions);
      block.put16(0);
      block.putAddress(e.record);
    }
  }
  return block;
}

}  // namespace zarn::romimage
