/*
 * Reads entries of a class's run-time constant pool: field types of NameAndType entries, class
 * keys of Class entries whether resolved or not, and loadable constants.
 */
#include "compiler/loader/class_data.h"

#include "compiler/loader/loaded_class.h"

namespace compiler {

uint32_t ClassData::natFieldType(uint32_t index) const {
  uint32_t type = values[index] & 0xffff;
  // Bit 15 of the low half marks a wide type, so 0x8003 reads wideTypes[3].
  return (type & 0x8000) ? wideTypes[type & 0x7fff] : type;
}

uint32_t ClassData::classKeyAt(uint32_t index) const {
  if (!isIndex(index)) return 0;
  if (tags[index] == kTagClass) return values[index];
  if (tags[index] == kTagResolvedClass) return classRecordAt(objects[values[index]]).classKey;
  return 0;
}

uint8_t ClassData::constantKind(uint32_t index) const {
  return isIndex(index) ? constantKindOfTag(tags[index]) : 0;
}

uint32_t ClassData::constantWord(uint32_t index) const {
  if (isIndex(index) && tags[index] == kTagString) return objects[values[index]];
  return values[index];
}

}  // namespace compiler
