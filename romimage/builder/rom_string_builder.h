#pragma once

// Builds the ROM strings: one java/lang/String object of 32 bytes per distinct text, the
// character pool they point into (a text that occurs inside a longer one shares its units),
// and the intern table whose chains link them all.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "romimage/image_block.h"
#include "romimage/layout/object_header.h"

namespace zarn::romimage {

struct RomStringContext {
  ImageAddress stringVtable;        // vtable of java/lang/String
  ImageAddress stringArrayVtable;   // vtable of java/lang/String[], for the intern table
  // ROM object numbers of the strings: from this number up, given against address order
  // (the last string gets the first number).
  uint32_t firstObjectNumber;
};

struct RomStringBlocks {
  ImageBlock strings;      // the String objects, in the order the texts were added
  ImageBlock characters;   // the character pool
  ImageBlock internTable;
};

class RomStringBuilder {
 public:
  // The blocks are labelled label, label + "_chars" and label + "_intern".
  explicit RomStringBuilder(std::string label);

  // The index of the String of this text, adding it when new.
  uint32_t add(std::u16string_view text);
  uint32_t count() const { return static_cast<uint32_t>(texts_.size()); }
  const std::u16string& text(uint32_t index) const { return texts_[index]; }
  ImageAddress address(uint32_t index) const;
  ImageAddress internTableAddress() const;

  RomStringBlocks emit(const RomStringContext& context, RomIdentityHashes& hashes) const;

 private:
  std::vector<uint32_t> packCharacters(std::u16string* pool) const;

  std::string label_;
  std::vector<std::u16string> texts_;
  std::unordered_map<std::u16string, uint32_t> indices_;
};

}  // namespace zarn::romimage
