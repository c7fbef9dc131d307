/*
 * Looks up a built-in system property in the ROM table. The key's string hash, masked with the row
 * count, selects one row. That row's String[] of alternating keys and values is scanned for an
 * equal key, and the value reference after it is returned.
 */
#include "romimage/tables/system_property_table.h"

#include "romimage/layout/image_hash.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/object_header.h"
#include "romimage/layout/rom_string.h"

namespace zarn::romimage {

namespace {

uint32_t arrayLength(uint32_t array) { return static_cast<uint32_t>(pointerTo<ArrayHeader>(array)->length); }
uint32_t arrayElement(uint32_t array, uint32_t index) {
  return load32(array + kArrayElementsOffset + 4 * index);
}

}  // namespace

uint32_t SystemPropertyTableView::rowCount() const { return arrayLength(address_); }

uint32_t SystemPropertyTableView::row(uint32_t index) const { return arrayElement(address_, index); }

uint32_t SystemPropertyTableView::find(const char16_t* key, uint32_t length) const {
  // The mask works only because the row count is a power of two: with 16 rows, a hash of 0x35
  // selects row 5.
  uint32_t pairs = row(stringHash(key, length) & (rowCount() - 1));
  if (pairs == 0) return 0;
  uint32_t n = arrayLength(pairs);
  // Stopping at i + 1 < n pairs each key with the value after it.
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    if (StringView(arrayElement(pairs, i)).equals(key, length)) return arrayElement(pairs, i + 1);
  }
  return 0;
}

}  // namespace zarn::romimage
