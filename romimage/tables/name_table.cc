/*
 * Encodes name lengths and reads name tables in place. The constructor decodes the shape and
 * marker bytes into an id shift and masks. findHashed walks chains from the hash's bucket, going
 * on to the next bucket only past a full chain, and builds the id from bucket and position; name
 * takes an id apart the same way and rewalks that one chain.
 */
#include "romimage/tables/name_table.h"

#include <cstring>

#include "romimage/layout/image_hash.h"
#include "romimage/layout/image_memory.h"

namespace zarn::romimage {

uint32_t encodeNameLength(uint32_t length, uint8_t* out) {
  uint32_t groups = 1;
  while (groups < 5 && (length >> (7 * groups)) != 0) ++groups;
  for (uint32_t i = 0; i < groups; ++i) {
    out[i] = static_cast<uint8_t>((length >> (7 * (groups - 1 - i))) & 0x7f);
  }
  out[groups - 1] |= 0x80;
  return groups;
}

uint32_t decodeNameLength(const uint8_t* bytes, uint32_t* length) {
  uint32_t value = 0;
  uint32_t used = 0;
  for (;;) {
    uint8_t b = bytes[used++];
    value = value << 7 | (b & 0x7f);
    if (b & 0x80) break;
  }
  *length = value;
  return used;
}

NameTableView::NameTableView(uint32_t address) : address_(address) {
  auto header = pointerTo<NameTableHeader>(address);
  uint32_t positionBits = header->shape >> 4;
  uint32_t log2Buckets = header->shape & 0xf;
  bool marker = header->marker != 0;
  // Shape 0x25 with the marker gives P = 2 and 32 buckets: shift 3, marker bit 4 and position mask
  // 3.
  shift_ = positionBits + (marker ? 1 : 0);
  bucketMask_ = (1u << log2Buckets) - 1;
  positionMask_ = (1u << positionBits) - 1;
  markerBit_ = marker ? 1u << positionBits : 0;
}

uint32_t NameTableView::runtimeLog2Buckets() const {
  return pointerTo<NameTableHeader>(address_)->runtimeShape & 0xf;
}

uint32_t NameTableView::runtimePositionBits() const {
  return pointerTo<NameTableHeader>(address_)->runtimeShape >> 4;
}

uint16_t NameTableView::find(const uint8_t* bytes, uint32_t length) const {
  return findHashed(nameHash(bytes, length), bytes, length);
}

uint16_t NameTableView::findHashed(uint32_t hash, const uint8_t* bytes, uint32_t length) const {
  uint32_t first = hash & bucketMask_;
  uint32_t k = first;
  do {
    uint32_t chain = load32(address_ + kNameTableBucketsOffset + 4 * k);
    if (chain == 0) return kNoName;
    const uint8_t* p = bytesAt(chain);
    uint32_t position = 0;
    while (*p != 0) {
      uint32_t nameLength;
      p += decodeNameLength(p, &nameLength);
      ++position;
      if (nameLength == length && std::memcmp(p, bytes, length) == 0) {
        // Under that shape, bucket 5, position 2 is id (5 << 3) + 4 + 2 = 46.
        return static_cast<uint16_t>((k << shift_) + markerBit_ + position);
      }
      p += nameLength;
    }
    // A chain shorter than the position maximum was never full, so no name of this hash went
    // further.
    if (position < positionMask_) return kNoName;
    k = (k + 1) & bucketMask_;
  } while (k != first);
  return kNoName;
}

bool NameTableView::name(uint16_t id, const uint8_t** bytes, uint32_t* length) const {
  uint32_t position = id & positionMask_;
  // Ids with bit 15 set are not image-format ids and are refused; the shift drops the marker bit
  // together with the position.
  if (id == kNoName || (id & 0x8000) != 0 || position == 0) return false;
  uint32_t k = (id >> shift_) & bucketMask_;
  uint32_t chain = load32(address_ + kNameTableBucketsOffset + 4 * k);
  if (chain == 0) return false;
  const uint8_t* p = bytesAt(chain);
  for (uint32_t at = 1; *p != 0; ++at) {
    uint32_t nameLength;
    p += decodeNameLength(p, &nameLength);
    if (at == position) {
      *bytes = p;
      *length = nameLength;
      return true;
    }
    p += nameLength;
  }
  return false;
}

}  // namespace zarn::romimage
