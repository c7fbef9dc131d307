/*
 * Finds a ROM string by its text: the UTF-16 characters are hashed and masked to a chain, and that
 * chain is walked through internNext, comparing texts.
 */
#include "romimage/tables/intern_table.h"

#include "romimage/layout/image_hash.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/object_header.h"
#include "romimage/layout/rom_string.h"

namespace zarn::romimage {

uint32_t InternTableView::chainCount() const {
  return static_cast<uint32_t>(pointerTo<ArrayHeader>(address_)->length);
}

uint32_t InternTableView::chainHead(uint32_t chain) const {
  return load32(address_ + kArrayElementsOffset + 4 * chain);
}

uint32_t InternTableView::find(const char16_t* chars, uint32_t length) const {
  // For the table's 1024 chains the mask picks chain hash % 1024.
  uint32_t chain = stringHash(chars, length) & (chainCount() - 1);
  for (uint32_t s = chainHead(chain); s != 0; s = pointerTo<RomString>(s)->internNext) {
    if (StringView(s).equals(chars, length)) return s;
  }
  return 0;
}

}  // namespace zarn::romimage
