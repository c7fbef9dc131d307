#pragma once

// Builds one hashed name table of the image and hands out the symbol ids of its names.
// Names keep their insertion order inside a chain. A name whose chain is full goes to the
// next bucket with room, where the search of the table finds it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "romimage/image_block.h"

namespace zarn::romimage {

struct NameTableShape {
  uint8_t log2Buckets;
  uint8_t positionBits;
  bool marker;
  uint8_t runtimeLog2Buckets;
  uint8_t runtimePositionBits;
};

// The five tables of the image.
inline constexpr NameTableShape kPackageNamesShape{3, 3, false, 7, 8};
inline constexpr NameTableShape kClassNamesShape{6, 4, true, 7, 8};
inline constexpr NameTableShape kSignaturesShape{7, 3, false, 6, 8};
inline constexpr NameTableShape kMethodNamesShape{8, 4, false, 7, 8};
inline constexpr NameTableShape kFieldNamesShape{7, 4, false, 7, 8};

class NameTableBuilder {
 public:
  NameTableBuilder(std::string label, NameTableShape shape);

  // The id of the name, adding it when new; 0 when the table has no room (see error()).
  uint16_t intern(std::string_view name);
  // The id of a name already added, or 0.
  uint16_t find(std::string_view name) const;
  uint32_t nameCount() const { return static_cast<uint32_t>(ids_.size()); }

  ImageBlock emit() const;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  uint32_t bucketCount() const { return 1u << shape_.log2Buckets; }
  uint32_t chainCapacity() const { return (1u << shape_.positionBits) - 1; }
  uint16_t idOf(uint32_t bucket, uint32_t position) const;

  std::string label_;
  NameTableShape shape_;
  std::vector<std::vector<std::string>> chains_;
  std::unordered_map<std::string, uint16_t> ids_;
  std::string error_;
};

}  // namespace zarn::romimage
