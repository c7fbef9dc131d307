#pragma once

// Builds the ROM image's class lookup table and gives each listed class its key
// (g << (P + 1)) | (1 << P) | p for position p of group g. Within a group the entries keep
// the order in which they were added; a class whose group is full goes to the next group
// with room. Shapes with fewer than 4 position bits are refused: their keys would meet the
// primitive type codes 4 to 11.

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "romimage/image_block.h"

namespace zarn::romimage {

struct ClassLookupShape {
  uint8_t positionBits;
  uint8_t log2Groups;
};
inline constexpr ClassLookupShape kRomClassLookupShape{6, 3};

class ClassLookupTableBuilder {
 public:
  ClassLookupTableBuilder(std::string label, ClassLookupShape shape);

  // The class key of the triple; 0 when it is listed already or the table is full (see
  // error()). For an array of a primitive type the class-name id is the type code and the
  // package id 0.
  uint32_t add(uint16_t packageId, uint16_t classNameId, uint16_t dimensions, const ImageAddress& record);
  uint32_t entryCount() const;

  ImageBlock emit() const;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  struct Entry {
    uint16_t packageId;
    uint16_t classNameId;
    uint16_t dimensions;
    ImageAddress record;
  };

  uint32_t groupCount() const { return 1u << shape_.log2Groups; }
  uint32_t groupCapacity() const { return (1u << shape_.positionBits) - 1; }

  std::string label_;
  ClassLookupShape shape_;
  std::vector<std::vector<Entry>> groups_;
  std::set<std::tuple<uint16_t, uint16_t, uint16_t>> listed_;
  std::string error_;
};

}  // namespace zarn::romimage
