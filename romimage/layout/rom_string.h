#pragma once

// java/lang/String objects as the ROM image holds them (32 bytes each) and a reader of the
// characters of any String. The character at index i is the 16-bit unit at
// value + offset + 2i: a heap string's offset is a displacement from its char array, and a
// string without an array (every ROM string) holds the absolute address of its characters.

#include <cstddef>
#include <cstdint>

#include "romimage/layout/image_memory.h"
#include "romimage/layout/object_header.h"

namespace zarn::romimage {

struct RomString {
  ObjectHeader object;   // vtable of java/lang/String, hash << 8 | 3, (number << 1) | 1
  uint32_t value;        // char array, null in the ROM
  uint32_t offset;       // address of the first character in the character pool
  uint32_t count;        // UTF-16 units
  uint32_t internNext;   // next String of the same intern chain, or null
  uint8_t interned;      // 1: the canonical instance of its text
  uint8_t romMark;       // 1: the object lives in an image
  uint16_t padding;
};
static_assert(offsetof(RomString, value) == 0x0c);
static_assert(offsetof(RomString, offset) == 0x10);
static_assert(offsetof(RomString, count) == 0x14);
static_assert(offsetof(RomString, internNext) == 0x18);
static_assert(offsetof(RomString, interned) == 0x1c);
static_assert(offsetof(RomString, romMark) == 0x1d);
static_assert(offsetof(RomString, padding) == 0x1e);
static_assert(sizeof(RomString) == 32);

// Instance size of java/lang/String: the fields end after romMark.
inline constexpr uint32_t kStringInstanceSize = 30;

class StringView {
 public:
  explicit StringView(uint32_t address) : s_(pointerTo<RomString>(address)) {}

  uint32_t count() const { return s_->count; }
  uint16_t charAt(uint32_t index) const { return load16(s_->value + s_->offset + 2 * index); }
  bool equals(const char16_t* chars, uint32_t length) const {
    if (count() != length) return false;
    for (uint32_t i = 0; i < length; ++i) {
      if (charAt(i) != chars[i]) return false;
    }
    return true;
  }

 private:
  const RomString* s_;
};

}  // namespace zarn::romimage
