#pragma once

// Lookup of a class's own members by symbol ids, over every kind of class record: the kernel's
// searches (kernel/class_runtime.h) look in the descriptor lists of classes defined at run time,
// which answer the descriptor itself, and in the member tables of image classes, whose match is
// wrapped here in a new descriptor of the session's classes (LoaderClasses). Superclasses are
// searched only where a function says so.

#include <cstdint>
#include <vector>

#include "compiler/loader/loader_heap.h"

namespace compiler {

// Answers of the lookups that may allocate: the descriptor or 0, and whether the heap ran
// out while wrapping a ROM member.
struct MemberAnswer {
  uint32_t member = 0;
  bool outOfMemory = false;
};

class MemberLookup {
 public:
  explicit MemberLookup(LoaderHeap& heap) noexcept : heap_(heap) {}

  // ClassRuntime.findMethod: one of the class's own methods with the name and signature.
  MemberAnswer findMethod(uint32_t classRecord, uint16_t name, uint16_t signature) noexcept;
  // ClassRuntime.findField: one of the class's own fields with the name and type.
  MemberAnswer findField(uint32_t classRecord, uint16_t name, uint32_t type) noexcept;
  // ClassRuntime.findMethodBySlot: the method with the vtable slot in the class or its
  // nearest superclass that has one.
  MemberAnswer findMethodBySlot(uint32_t classRecord, int32_t slot) noexcept;

 private:
  LoaderHeap& heap_;
};

// The superclass record (0 for java/lang/Object and for records without one).
uint32_t superclassOf(uint32_t classRecord);
// The directly implemented (for an interface: extended) interfaces.
uint32_t interfaceCountOf(uint32_t classRecord);
uint32_t interfaceOf(uint32_t classRecord, uint32_t index);

// ClassRuntime.forEachReferenceField: for the class and each superclass down to depth 1,
// the offsets of its reference-typed instance fields in declaration order, appended to
// offsets. False when an offset does not fit in a signed 16-bit value.
bool referenceFieldOffsets(uint32_t classRecord, std::vector<uint16_t>& offsets);

}  // namespace compiler
