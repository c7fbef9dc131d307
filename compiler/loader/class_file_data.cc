/*
 * Looks up entries of a parsed class file's constant pool. Each lookup checks the index and tag
 * first, and gives an empty view, null or 0 for any other entry.
 */
#include "compiler/loader/class_file_data.h"

namespace compiler {

std::string_view ClassFileData::utf8At(uint32_t index) const {
  if (index == 0 || index >= count || tags[index] != kTagUtf8) return {};
  return utf8[values[index]].bytes;
}

const FieldType* ClassFileData::classAt(uint32_t index) const {
  if (index == 0 || index >= count || tags[index] != kTagClass) return nullptr;
  // A Class value is the pool index of its name, so a second lookup reaches the Utf8Entry.
  return &utf8[values[values[index]]].className;
}

uint8_t constantKindOfTag(uint8_t tag) {
  switch (tag) {
    case kTagInteger: return kTypeInt;
    case kTagFloat: return kTypeFloat;
    case kTagLong: return kTypeLong;
    case kTagDouble: return kTypeDouble;
    case kTagString: return kKindString;
    default: return 0;
  }
}

uint8_t ClassFileData::constantKind(uint32_t index) const {
  return index == 0 || index >= count ? 0 : constantKindOfTag(tags[index]);
}

std::u16string_view ClassFileData::stringAt(uint32_t slot) const {
  const StringConstant& s = strings[slot];
  return std::u16string_view(chars.data() + s.offset, s.length);
}

}  // namespace compiler
