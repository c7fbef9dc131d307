#pragma once

// Class records: the run-time form of a class, itself a java/lang/Class object. 56 bytes,
// then the member table: 16-byte method entries, then 16-byte field entries. Records of
// classes compiled on the device begin with the same 14 words.

#include <cstddef>
#include <cstdint>

#include "romimage/layout/image_memory.h"
#include "romimage/layout/object_header.h"

namespace zarn::romimage {

struct ClassRecord {
  ObjectHeader object;           // +0x00 vtable of java/lang/Class, header, lock (class id << 1 | 1)
  uint32_t flags;                // +0x0c ClassFlag bits
  uint32_t classKey;             // +0x10 lookup key, type code of a primitive, or 0
  uint32_t superclass;           // +0x14 element record of an array type; 0 for Object and primitives
  uint32_t interfaces;           // +0x18 InterfaceList or 0
  uint32_t instanceSize;         // +0x1c bytes with the 12-byte header; 16 for arrays; element size of a primitive
  uint16_t depth;                // +0x20 number of superclasses
  uint16_t vtableSlotCount;      // +0x22 for an interface: its method count
  uint32_t vtable;               // +0x24 or 0 when no instance can exist
  uint32_t noArgConstructor;     // +0x28 code address or 0
  uint32_t staticInitializer;    // +0x2c code address or 0
  uint32_t initStateByte;        // +0x30 0 in the ROM
  uint16_t methodCount;          // +0x34
  uint16_t fieldCount;           // +0x36
};
static_assert(offsetof(ClassRecord, flags) == 0x0c);
static_assert(offsetof(ClassRecord, classKey) == 0x10);
static_assert(offsetof(ClassRecord, superclass) == 0x14);
static_assert(offsetof(ClassRecord, interfaces) == 0x18);
static_assert(offsetof(ClassRecord, instanceSize) == 0x1c);
static_assert(offsetof(ClassRecord, depth) == 0x20);
static_assert(offsetof(ClassRecord, vtableSlotCount) == 0x22);
static_assert(offsetof(ClassRecord, vtable) == 0x24);
static_assert(offsetof(ClassRecord, noArgConstructor) == 0x28);
static_assert(offsetof(ClassRecord, staticInitializer) == 0x2c);
static_assert(offsetof(ClassRecord, initStateByte) == 0x30);
static_assert(offsetof(ClassRecord, methodCount) == 0x34);
static_assert(offsetof(ClassRecord, fieldCount) == 0x36);
static_assert(sizeof(ClassRecord) == 0x38);

struct ClassFlag {
  static constexpr uint32_t kAccessMask = 0x0000ffff;
  static constexpr uint32_t kPublic = 0x0001;
  static constexpr uint32_t kFinal = 0x0010;
  static constexpr uint32_t kSuper = 0x0020;
  static constexpr uint32_t kInterface = 0x0200;
  static constexpr uint32_t kAbstract = 0x0400;
  static constexpr uint32_t kPublicNoArgConstructor = 0x00004000;
  static constexpr uint32_t kPrivateNoArgConstructor = 0x00008000;
  static constexpr uint32_t kVerified = 0x00010000;
  static constexpr uint32_t kPrepared = 0x00040000;
  static constexpr uint32_t kLinked = 0x00080000;
  static constexpr uint32_t kInitializationBegun = 0x00100000;
  static constexpr uint32_t kInitializationFinished = 0x00200000;
  static constexpr uint32_t kDefinedAtRunTime = 0x00800000;
  static constexpr uint32_t kPrimitive = 0x01000000;
  static constexpr uint32_t kArray = 0x02000000;
  static constexpr uint32_t kThrowable = 0x08000000;
  static constexpr uint32_t kFinalizable = 0x10000000;
  static constexpr uint32_t kOrdinary = 0x20000000;
  static constexpr uint32_t kComplete = 0x40000000;
  static constexpr uint32_t kExported = 0x80000000;
  // Every ROM record: verified, prepared, linked, initialisation begun and finished.
  static constexpr uint32_t kRomState = 0x003d0000;
  static constexpr uint32_t kPrimitiveRecord = kExported | kComplete | kPrimitive | kRomState | kPublic;
  static constexpr uint32_t kArrayAccess = 0x0018;
  static constexpr uint32_t kPublicArrayAccess = 0x0019;
};
static_assert(ClassFlag::kPrimitiveRecord == 0xc13d0001);

struct MethodEntry {
  uint32_t flags;          // MethodFlag bits
  uint16_t nameId;         // method-name symbol id
  uint16_t signatureId;
  uint32_t code;           // 0 when abstract; the host function of a 0x20000000 native
  uint16_t vtableSlot;     // kNoVtableSlot when never called through the vtable
  uint16_t codeSize;       // bytes; with kSplitCode the index of the first code-range pair
};
static_assert(offsetof(MethodEntry, nameId) == 4);
static_assert(offsetof(MethodEntry, signatureId) == 6);
static_assert(offsetof(MethodEntry, code) == 8);
static_assert(offsetof(MethodEntry, vtableSlot) == 12);
static_assert(offsetof(MethodEntry, codeSize) == 14);
static_assert(sizeof(MethodEntry) == 16);

struct MethodFlag {
  static constexpr uint32_t kAccessMask = 0x0000ffff;
  static constexpr uint32_t kPublic = 0x0001;
  static constexpr uint32_t kProtected = 0x0004;
  static constexpr uint32_t kStatic = 0x0008;
  static constexpr uint32_t kFinal = 0x0010;
  static constexpr uint32_t kSynchronized = 0x0020;
  static constexpr uint32_t kNative = 0x0100;
  static constexpr uint32_t kAbstract = 0x0400;
  static constexpr uint32_t kHasExceptionTable = 0x00010000;
  static constexpr uint32_t kBuilderMark = 0x00020000;
  static constexpr uint32_t kSplitCode = 0x00080000;
  static constexpr uint32_t kConstructor = 0x04000000;
  static constexpr uint32_t kHostFunction = 0x20000000;
  static constexpr uint32_t kExported = 0x80000000;
};
inline constexpr uint16_t kNoVtableSlot = 0xffff;

struct FieldEntry {
  uint32_t flags;          // FieldFlag bits
  uint16_t nameId;         // field-name symbol id, 0 for a field without a name
  uint16_t typeKey;        // primitive type code (4 to 11) or the class key of the field's class
  uint32_t value;          // constant (low word), static slot address, or instance offset (>= 12)
  uint32_t highValue;      // high word of a long or double constant, else 0
};
static_assert(offsetof(FieldEntry, nameId) == 4);
static_assert(offsetof(FieldEntry, typeKey) == 6);
static_assert(offsetof(FieldEntry, value) == 8);
static_assert(offsetof(FieldEntry, highValue) == 12);
static_assert(sizeof(FieldEntry) == 16);

struct FieldFlag {
  static constexpr uint32_t kPublic = 0x0001;
  static constexpr uint32_t kPrivate = 0x0002;
  static constexpr uint32_t kProtected = 0x0004;
  static constexpr uint32_t kStatic = 0x0008;
  static constexpr uint32_t kFinal = 0x0010;
  static constexpr uint32_t kVolatile = 0x0040;
  static constexpr uint32_t kTransient = 0x0080;
  static constexpr uint32_t kConstant = 0x01000000;
  static constexpr uint32_t kExported = 0x80000000;
};

inline constexpr uint32_t kMemberEntrySize = 16;

inline const MethodEntry* methodEntries(const ClassRecord* record) {
  return pointerTo<MethodEntry>(addressOf(record) + sizeof(ClassRecord));
}
inline const FieldEntry* fieldEntries(const ClassRecord* record) {
  return pointerTo<FieldEntry>(addressOf(record) + sizeof(ClassRecord) +
                               kMemberEntrySize * record->methodCount);
}
// Address just after the member table: the next record or interface list follows here.
inline uint32_t memberTableEnd(const ClassRecord* record) {
  return addressOf(record) + sizeof(ClassRecord) +
         kMemberEntrySize * (record->methodCount + record->fieldCount);
}

// The primitive types hold class ids 1 to 8; their type codes are the newarray codes.
struct PrimitiveType {
  uint32_t classId;
  const char* name;
  uint8_t typeCode;
  uint8_t size;
  char descriptor;
};
inline constexpr PrimitiveType kPrimitiveTypes[] = {
    {1, "boolean", 4, 1, 'Z'}, {2, "byte", 8, 1, 'B'},  {3, "short", 9, 2, 'S'},
    {4, "char", 5, 2, 'C'},    {5, "int", 10, 4, 'I'},  {6, "long", 11, 8, 'J'},
    {7, "float", 6, 4, 'F'},   {8, "double", 7, 8, 'D'},
};
inline constexpr uint32_t kObjectClassId = 9;

// Array types: instance size 16 (header and length), depth 1, the three slots of
// java/lang/Object, no members and no interface list.
inline constexpr uint32_t kArrayInstanceSize = 16;
inline constexpr uint16_t kArrayDepth = 1;
inline constexpr uint16_t kObjectSlotCount = 3;

// An InterfaceList is a java/lang/Class[] ROM array placed just before the record using it.
inline uint32_t interfaceCount(const ClassRecord* record) {
  return record->interfaces == 0 ? 0 : pointerTo<ArrayHeader>(record->interfaces)->length;
}
inline uint32_t interfaceAt(const ClassRecord* record, uint32_t index) {
  return load32(record->interfaces + kArrayElementsOffset + 4 * index);
}

}  // namespace zarn::romimage
