#pragma once

// The run-time form of one class's constant pool, made when the class is defined and kept
// (its class record's classData word points at it) until the class is compiled. It holds the
// parsed class file and, per constant-pool entry, the value word of the kernel's vocabulary.
// A class read back from the swap file (swap_record.h) has only the pool below, the
// character pool and its methods' tables in `file`; the verifier and the compiler use no more.
//
//   tag                       value word
//   Utf8                      0 (names live in the symbol tables)
//   Integer, Float            the 32 bits
//   Long, Double              high word; the low word in the next slot (tag kTagSecondSlot)
//   Class                     the class key
//   Class, resolved (23)      the object slot that holds the class record
//   String                    the object slot of the interned java/lang/String
//   Fieldref, Methodref,
//   InterfaceMethodref        class index << 16 | NameAndType index
//   NameAndType of fields     field-name symbol << 16 | type (a type code, a class key below
//                             0x8000, else 0x8000 + index into wideTypes)
//   NameAndType of methods    method-name symbol << 16 | signature id
//   NameAndType unused        name index << 16 | descriptor index
//
// Object slots: String entries take the first ones in pool order (0 when no String object
// could be made), classes resolved by the linker the following ones.

#include <cstdint>
#include <vector>

#include "compiler/loader/class_file_data.h"

namespace compiler {

class ClassData {
 public:
  ClassFileData file;        // the parsed class file
  uint32_t classRecord = 0;  // the class it belongs to

  uint16_t count = 0;              // constant_pool_count
  std::vector<uint8_t> tags;       // pool tags; kTagResolvedClass once a Class is resolved
  std::vector<uint32_t> values;    // value words (above)
  std::vector<uint32_t> wideTypes; // field types that do not fit in 15 bits
  std::vector<uint32_t> objects;   // String objects, then resolved class records
  uint32_t objectCount = 0;        // used slots of objects

  // The keys of the directly implemented interfaces, until preparation finds their records.
  // (The superclass key waits in the class record's vtable word.)
  std::vector<uint32_t> interfaceKeys;

  static ClassData* at(uint32_t address) {
    return reinterpret_cast<ClassData*>(static_cast<uintptr_t>(address));
  }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }

  bool isIndex(uint32_t index) const { return index != 0 && index < count; }

  // The parts of a finished NameAndType entry (the field type looked up in wideTypes when
  // bit 15 is set). Callers pass NameAndType indices.
  uint16_t natName(uint32_t index) const { return static_cast<uint16_t>(values[index] >> 16); }
  uint32_t natFieldType(uint32_t index) const;
  uint16_t natSignature(uint32_t index) const { return static_cast<uint16_t>(values[index]); }

  // The class key of a Class entry, resolved or not; 0 for any other index.
  uint32_t classKeyAt(uint32_t index) const;

  // The kind of a loadable constant: Integer 10, Float 6, Long 11, Double 7, String 2; 0 for
  // any other index.
  uint8_t constantKind(uint32_t index) const;
  // The value word of a constant: the 32 bits, the high word of a long or double (the low
  // word is constantWord(index + 1)), the String object of a String.
  uint32_t constantWord(uint32_t index) const;
};

}  // namespace compiler
