/*
 * Interns names into buckets picked by nameHash, moving on to the next bucket when a chain already
 * holds 2^P - 1 names. A name's id packs its bucket, an optional marker bit and its 1-based place
 * in the chain, and ids_ remembers it so a name interned again keeps its id. emit writes the build
 * and runtime shape bytes, a bucket address table, and each chain as length-prefixed names ended
 * by a zero byte.
 */
#include "romimage/builder/name_table_builder.h"

#include <utility>

#include "romimage/layout/image_hash.h"
#include "romimage/tables/name_table.h"

namespace zarn::romimage {

NameTableBuilder::NameTableBuilder(std::string label, NameTableShape shape)
    : label_(std::move(label)), shape_(shape), chains_(1u << shape.log2Buckets) {
  uint32_t idBits = shape.log2Buckets + shape.positionBits + (shape.marker ? 1 : 0);
  // For kClassNamesShape the ids need 6 + 4 + 1 = 11 bits. A shape with 0 position bits would give
  // chains that hold no names.
  if (shape.log2Buckets > 15 || shape.positionBits == 0 || idBits > 15) {
    error_ = "name table " + label_ + ": its shape gives ids of 0x8000 or more";
  }
}

uint16_t NameTableBuilder::idOf(uint32_t bucket, uint32_t position) const {
  uint32_t shift = shape_.positionBits + (shape_.marker ? 1 : 0);
  uint32_t marker = shape_.marker ? 1u << shape_.positionBits : 0;
  // For kClassNamesShape, bucket 5 and position 2 give (5 << 5) + 16 + 2 = 178.
  return static_cast<uint16_t>((bucket << shift) + marker + position);
}

uint16_t NameTableBuilder::find(std::string_view name) const {
  auto found = ids_.find(std::string(name));
  return found == ids_.end() ? 0 : found->second;
}

uint16_t NameTableBuilder::intern(std::string_view name) {
  // Names already known get their id back even after the table has failed.
  if (uint16_t id = find(name)) return id;
  if (!ok()) return 0;
  uint32_t mask = bucketCount() - 1;
  uint32_t first = nameHash(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size())) & mask;
  uint32_t k = first;
  while (chains_[k].size() >= chainCapacity()) {
    k = (k + 1) & mask;
    if (k == first) {
      error_ = "name table " + label_ + " is full: no room for \"" + std::string(name) + "\"";
      return 0;
    }
  }
  chains_[k].emplace_back(name);
  // Positions start at 1, so no id is 0 and 0 stays free to mean failure.
  uint16_t id = idOf(k, static_cast<uint32_t>(chains_[k].size()));
  ids_.emplace(std::string(name), id);
  return id;
}

ImageBlock NameTableBuilder::emit() const {
  ImageBlock block(label_, 4);
  block.put8(nameTableShapeByte(shape_.positionBits, shape_.log2Buckets));
  // The second byte records the runtime shape, which can differ from the shape used to build the
  // table here.
  block.put8(nameTableShapeByte(shape_.runtimePositionBits, shape_.runtimeLog2Buckets));
  block.put8(shape_.marker ? 1 : 0);
  block.put8(0);
  uint32_t bucketWords = block.size();
  block.putZeros(4 * bucketCount());
  for (uint32_t k = 0; k < bucketCount(); ++k) {
    if (chains_[k].empty()) continue;
    block.setAddress(bucketWords + 4 * k, block.here());
    for (const std::string& name : chains_[k]) {
      uint8_t length[5];
      // encodeNameLength fills up to five bytes of length and returns how many it used.
      uint32_t n = encodeNameLength(static_cast<uint32_t>(name.size()), length);
      block.putBytes(std::string_view(reinterpret_cast<const char*>(length), n));
      block.putBytes(name);
    }
    block.put8(0);
  }
  block.alignTo(4);
  return block;
}

}  // namespace zarn::romimage
