#pragma once

// The member records of a class defined from a class file: one MethodDescriptor per method
// and one FieldDescriptor per field, heap objects linked from the class record
// (loaded_class.h) in declaration order through their next words. The kernel's member
// lookups walk these lists for classes defined at run time as they scan the member tables of
// ROM classes.
//
// The bytecode, handler-table and StackMap words of a MethodDescriptor are not references:
// they hold the addresses of the parsed method's tables in the class's ClassData (C++ memory
// owned by the compile session) and become 0 when the class data is dropped after
// compilation. The only references are the class and next words.

#include <cstddef>
#include <cstdint>
#include <span>

#include "compiler/loader/class_file_data.h"
#include "romimage/layout/object_header.h"

namespace compiler {

// Method flags besides the access flags and the reader's kMethodHasHandlers (0x10000),
// kMethodHasExceptions (0x400000), kMethodConstructor (0x4000000) and kMethodClassInitialiser
// (0x10000008).
inline constexpr uint32_t kMethodLocalZeroIsThis = 0x2000;       // verified instance method
inline constexpr uint32_t kMethodSplitCode = 0x80000;            // code size holds a range index
inline constexpr uint32_t kMethodHasInvoke = 0x100000;           // the bytecode calls methods
inline constexpr uint32_t kMethodVirtualDispatch = 0x200000;     // reached through the vtable
inline constexpr uint32_t kMethodResultNeverNull = 0x800000;     // kernel records only
inline constexpr uint32_t kMethodStaticInitialiserBit = 0x10000000;
inline constexpr uint32_t kMemberExported = 0x80000000;          // listed ROM member

// Field flags besides the access flags and the reader's kFieldConstant (0x1000000) and
// kFieldInitialisedStatic (0x4000000).
inline constexpr uint32_t kFieldStaticBaseRelative = 0x10000;    // ROM static, addressed off r9

// The slot word of a method that no vtable or interface table reaches.
inline constexpr int16_t kNoSlot = -1;

struct MethodDescriptor {
  zarn::romimage::ObjectHeader object;
  uint32_t declaringClass;  // +12 class record
  uint32_t flags;           // +16
  uint16_t name;            // +20 method-name symbol id
  uint16_t signature;       // +22 signature id
  uint32_t code;            // +24 code address, 0 until compiled
  int16_t slot;             // +28 vtable slot, interface slot, or kNoSlot; see layout
  uint16_t localsOrCodeSize;  // +30 max_locals until compiled, then the code size (or, with
                              //     kMethodSplitCode, the index of the first code range)
  uint16_t maxStack;        // +32
  uint16_t reserved;        // +34
  uint32_t writerLabel;     // +36 code-writer label id of the method's entry, 0 for none
  uint32_t bytecode;        // +40 address of the parsed method's std::vector<uint8_t>, or 0
  uint32_t handlerTable;    // +44 address of its HandlerTable, or 0
  uint32_t stackMapTable;   // +48 address of its StackMapTable, or 0
  uint32_t next;            // +52 next MethodDescriptor of the class, or 0

  static MethodDescriptor& at(uint32_t address) {
    return *reinterpret_cast<MethodDescriptor*>(static_cast<uintptr_t>(address));
  }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }

  uint16_t maxLocals() const { return localsOrCodeSize; }
  uint16_t codeSize() const { return localsOrCodeSize; }
  bool isStatic() const { return (flags & kAccStatic) != 0; }
  bool isAbstract() const { return (flags & kAccAbstract) != 0; }
  bool isConstructor() const { return (flags & kMethodConstructor) != 0; }
  bool isClassInitialiser() const { return (flags & kMethodStaticInitialiserBit) != 0; }

  // The method's bytecode (empty once dropped, and for native and abstract methods).
  std::span<const uint8_t> bytecodeBytes() const;
  // The exception table and StackMap; null when absent or dropped.
  const HandlerTable* handlers() const;
  const StackMapTable* stackMap() const;
};
static_assert(offsetof(MethodDescriptor, declaringClass) == 12);
static_assert(offsetof(MethodDescriptor, flags) == 16);
static_assert(offsetof(MethodDescriptor, name) == 20);
static_assert(offsetof(MethodDescriptor, signature) == 22);
static_assert(offsetof(MethodDescriptor, code) == 24);
static_assert(offsetof(MethodDescriptor, slot) == 28);
static_assert(offsetof(MethodDescriptor, localsOrCodeSize) == 30);
static_assert(offsetof(MethodDescriptor, maxStack) == 32);
static_assert(offsetof(MethodDescriptor, writerLabel) == 36);
static_assert(offsetof(MethodDescriptor, bytecode) == 40);
static_assert(offsetof(MethodDescriptor, handlerTable) == 44);
static_assert(offsetof(MethodDescriptor, stackMapTable) == 48);
static_assert(offsetof(MethodDescriptor, next) == 52);
inline constexpr uint32_t kMethodDescriptorSize = sizeof(MethodDescriptor);
static_assert(kMethodDescriptorSize == 56);

struct FieldDescriptor {
  zarn::romimage::ObjectHeader object;
  uint32_t declaringClass;  // +12 class record
  uint32_t flags;           // +16
  uint16_t name;            // +20 field-name symbol id
  uint16_t reserved;        // +22
  uint32_t type;            // +24 primitive type code (4 to 11) or class key
  uint32_t offset;          // +28 instance offset, or static address; none for a constant
  uint32_t constant[2];     // +32 the constant's value word (high word of a long or double;
                            //     the interned String of a String), +36 the low word
  uint32_t next;            // +40 next FieldDescriptor of the class, or 0

  static FieldDescriptor& at(uint32_t address) {
    return *reinterpret_cast<FieldDescriptor*>(static_cast<uintptr_t>(address));
  }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }

  bool isStatic() const { return (flags & kAccStatic) != 0; }
  bool isConstant() const { return (flags & kFieldConstant) != 0; }
};
static_assert(offsetof(FieldDescriptor, declaringClass) == 12);
static_assert(offsetof(FieldDescriptor, flags) == 16);
static_assert(offsetof(FieldDescriptor, name) == 20);
static_assert(offsetof(FieldDescriptor, type) == 24);
static_assert(offsetof(FieldDescriptor, offset) == 28);
static_assert(offsetof(FieldDescriptor, constant) == 32);
static_assert(offsetof(FieldDescriptor, next) == 40);
inline constexpr uint32_t kFieldDescriptorSize = sizeof(FieldDescriptor);
static_assert(kFieldDescriptorSize == 44);

// Reference words of the two records, for the reference-offset lists of their classes.
inline constexpr uint16_t kMethodDescriptorReferenceOffsets[] = {12, 52};
inline constexpr uint16_t kFieldDescriptorReferenceOffsets[] = {12, 40};

// MethodDescriptor.isAccessible and FieldDescriptor.isAccessible: the member's class was
// defined at run time, or the member is a listed member of a ROM class.
bool isAccessibleMethod(uint32_t method);
bool isAccessibleField(uint32_t field);

}  // namespace compiler
