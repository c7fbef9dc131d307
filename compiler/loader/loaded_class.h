#pragma once

// The record of a class defined at run time: the 14 words that every class record has
// (romimage/layout/class_record.h), the class registry's words, then the loader's own words.
// The class registry makes the record (a pinned java/lang/Class object) when a key is first
// defined; the loader fills it from the class file, layout gives it its shape, and the
// finish pass its vtable.
//
// Words with a second use while the class is being defined:
//   vtable             the superclass key, until preparation sets the superclass record
//   noArgConstructor   the swap position, until compilation stores the constructor there
//   staticInitializer  the class initialiser's entry, once compiled

#include <cstddef>
#include <cstdint>

#include "kernel/class_registry.h"
#include "romimage/layout/class_record.h"

namespace compiler {

class ClassData;

// Class flags that the loader sets besides the access flags.
inline constexpr uint32_t kClassVerifying = 0x10000;        // verification begun
inline constexpr uint32_t kClassPreparing = 0x20000;        // preparation under way
inline constexpr uint32_t kClassPrepared = 0x40000;         // laid out
inline constexpr uint32_t kClassCompiling = 0x80000;        // compilation begun
inline constexpr uint32_t kClassInitialised = 0x200000;     // static initialisation has run
inline constexpr uint32_t kClassInstantiable = 0x400000;    // gets a vtable
inline constexpr uint32_t kClassArray = 0x2000000;
inline constexpr uint32_t kClassThrowable = 0x8000000;      // kind bit, inherited
inline constexpr uint32_t kClassFinalizable = 0x10000000;   // kind bit, inherited (also from interfaces)
inline constexpr uint32_t kClassNoInitialisation = 0x20000000;  // no initialisation call needed
inline constexpr uint32_t kClassFinished = 0x40000000;      // vtable block written
inline constexpr uint32_t kClassPublicNoArgConstructor = 0x4000;
inline constexpr uint32_t kClassPrivateNoArgConstructor = 0x8000;
// kClassDefinedAtRunTime (0x800000) comes with the reader's flags.

// Instance-size marks of a class that failed a phase.
inline constexpr int32_t kClassFailed = -1;
inline constexpr int32_t kClassFailedOutOfMemory = -2;

struct LoadedClass {
  zarn::romimage::ClassRecord record;  // +0x00 .. +0x37
  RegistryRecordWords registryWords;   // +0x38 .. +0x43, the class registry's
  uint32_t error;       // +0x44 the Throwable of a failed phase, or 0
  uint32_t classData;   // +0x48 address of the ClassData (C++ memory), 0 once dropped
  uint32_t fieldList;   // +0x4c first FieldDescriptor, declaration order
  uint32_t methodList;  // +0x50 first MethodDescriptor, declaration order (a class
                        //       initialiser the reader added comes last)

  static LoadedClass& at(uint32_t address) {
    return *reinterpret_cast<LoadedClass*>(static_cast<uintptr_t>(address));
  }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }

  ClassData* data() const {
    return reinterpret_cast<ClassData*>(static_cast<uintptr_t>(classData));
  }
  int32_t instanceSize() const { return static_cast<int32_t>(record.instanceSize); }
  bool hasFailed() const { return instanceSize() < 0; }
  bool isInterface() const { return (record.flags & zarn::romimage::ClassFlag::kInterface) != 0; }
  bool isArray() const { return (record.flags & kClassArray) != 0; }
};
static_assert(offsetof(LoadedClass, registryWords) == kRegistryRecordWordsOffset);
static_assert(offsetof(LoadedClass, error) == kRegistryRecordEnd);
static_assert(offsetof(LoadedClass, classData) == 0x48);
static_assert(offsetof(LoadedClass, fieldList) == 0x4c);
static_assert(offsetof(LoadedClass, methodList) == 0x50);
// The instance size of java/lang/Class must hold at least this much: the class registry
// allocates records of that size.
inline constexpr uint32_t kLoadedClassSize = sizeof(LoadedClass);
static_assert(kLoadedClassSize == 0x54);
// Reference words of a loaded-class record beyond the registry's (the interface list, a heap
// array that the collector must keep and the compactor may move, the error and the two member
// lists), for the reference-offset list of java/lang/Class.
inline constexpr uint16_t kLoadedClassReferenceOffsets[] = {0x18, 0x44, 0x4c, 0x50};

// Views of any class record (ROM, loaded image, or defined at run time).
inline zarn::romimage::ClassRecord& classRecordAt(uint32_t address) {
  return *reinterpret_cast<zarn::romimage::ClassRecord*>(static_cast<uintptr_t>(address));
}
inline bool isDefinedAtRunTime(uint32_t classRecord) {
  return (classRecordAt(classRecord).flags & 0x800000) != 0;
}

}  // namespace compiler
