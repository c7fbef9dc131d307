#pragma once

// Hashed name tables (packages, class names, method names, field names, signatures). Image
// layout:
//   +0  (position bits << 4) | log2 of the bucket count
//   +1  the same for the run-time part that the kernel adds
//   +2  1 when ids carry a marker bit above the position field
//   +3  0
//   +4  one word per bucket: the address of its chain, or 0
//   then the chains: names (a length in base 128, most significant group first, bit 7 set
//   on the last byte only, then the bytes), each chain ended by a zero byte.
// The id of the name at position p (from 1) of bucket k is (k << P) + p, or with the
// marker (k << (P + 1)) + (1 << P) + p. A chain holds at most 2^P - 1 names; a search that
// reaches the end of a full chain goes on with the next bucket.

#include <cstddef>
#include <cstdint>

namespace zarn::romimage {

struct NameTableHeader {
  uint8_t shape;           // (position bits << 4) | log2 buckets
  uint8_t runtimeShape;    // the same for the run-time part
  uint8_t marker;          // 1 when ids carry the marker bit
  uint8_t zero;
};
static_assert(offsetof(NameTableHeader, runtimeShape) == 1);
static_assert(offsetof(NameTableHeader, marker) == 2);
static_assert(sizeof(NameTableHeader) == 4);
inline constexpr uint32_t kNameTableBucketsOffset = 4;

constexpr uint8_t nameTableShapeByte(uint32_t positionBits, uint32_t log2Buckets) {
  return static_cast<uint8_t>(positionBits << 4 | log2Buckets);
}

// Lengths of names: writes up to 5 bytes, returns how many.
uint32_t encodeNameLength(uint32_t length, uint8_t* out);
// Reads a length at bytes; returns the number of bytes it took.
uint32_t decodeNameLength(const uint8_t* bytes, uint32_t* length);

// Ids of image-format tables have bit 15 clear; 0 names nothing.
inline constexpr uint16_t kNoName = 0;

// A name table in memory (the ROM's, or a loaded image's).
class NameTableView {
 public:
  explicit NameTableView(uint32_t address);

  uint32_t address() const { return address_; }
  uint32_t idShift() const { return shift_; }
  uint32_t bucketMask() const { return bucketMask_; }
  uint32_t positionMask() const { return positionMask_; }
  uint32_t markerBit() const { return markerBit_; }
  uint32_t runtimeLog2Buckets() const;
  uint32_t runtimePositionBits() const;

  // The id of a name, or kNoName when the table does not hold it.
  uint16_t find(const uint8_t* bytes, uint32_t length) const;
  uint16_t findHashed(uint32_t hash, const uint8_t* bytes, uint32_t length) const;

  // The bytes of the name with this id; false for an unknown id.
  bool name(uint16_t id, const uint8_t** bytes, uint32_t* length) const;

 private:
  uint32_t address_;
  uint32_t shift_;
  uint32_t bucketMask_;
  uint32_t positionMask_;
  uint32_t markerBit_;
};

}  // namespace zarn::romimage
