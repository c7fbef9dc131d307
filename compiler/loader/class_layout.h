#pragma once

// The run-time shape of a class defined from a class file, in two steps of a compile
// session. Layout (when the class is prepared) checks the superclass and interfaces, gives
// every field an instance offset or a static address, takes the class's static areas from
// the code writer and gives every method its slot. Finishing (once every class is compiled)
// writes the class's vtable block through the code writer:
//
//   padding (0 or 2 bytes) so that the display is word-aligned
//   -2n (16 bits), then the n offsets of reference fields (16 bits each): the class's own,
//       then each superclass's, nearest first
//   the ancestor display: the ancestors at depths 4, 3, 2, 1 (0 below the class's depth)
//   the size word
//   the class record          <- the vtable address
//   the first interface-table entry, or 0
//   one code address per slot
//   the interface-table entries: interface record, next entry, one code address per method
//
// the shape of the ROM image's vtables, so that the kernel treats run-time classes exactly
// like ROM classes. Only array classes and instantiable classes get a vtable.

#include <cstdint>
#include <optional>

#include "compiler/loader/class_linker.h"
#include "compiler/loader/layout_writer.h"
#include "compiler/loader/link_errors.h"
#include "compiler/loader/member_lookup.h"

namespace compiler {

class ClassLayout {
 public:
  ClassLayout(ClassLinker& linker, LayoutWriter& writer) noexcept;

  // ClassFileReader.layoutClass: the superclass record and the interface list must be set
  // (preparation does that). Answers the error that refuses the class.
  std::optional<LinkError> layoutClass(uint32_t classRecord) noexcept;

  // ClassFileReader.finishClass: writes the vtable block of an array class or an
  // instantiable concrete class whose vtable word is still empty; nothing for others.
  std::optional<LinkError> finishClass(uint32_t classRecord) noexcept;

  // Does the class get a vtable block when finished?
  static bool getsVtable(uint32_t classRecord) noexcept;

  // The size of the class's vtable block without padding, or -1 when a reference-field
  // offset does not fit in 16 bits.
  int64_t blockSize(uint32_t classRecord) noexcept;

  // ClassFileReader.interfaceOwner: where the interface first appears in the class's
  // interface closure (depth first): 1 when listed there by owner, 2 when listed by another
  // interface or class, 0 when not in the closure.
  static int interfaceOwner(uint32_t classRecord, uint32_t interface, uint32_t owner) noexcept;

 private:
  std::optional<LinkError> layOut(uint32_t classRecord);
  std::optional<LinkError> layoutMethods(uint32_t classRecord, uint32_t& nextSlot);
  // ClassFileReader.writeSlots: the slots of a class (finished == 0) or the implementations
  // of an interface's methods in `finished`.
  std::optional<LinkError> writeSlots(uint32_t& position, uint32_t classOrInterface,
                                      uint32_t finished);
  // ClassFileReader.writeInterfaceTables: the entries of the interfaces that owner lists
  // (and their superinterfaces) that belong to `finished`; without write it only measures.
  // link is the location of the last interface-table link.
  std::optional<LinkError> writeInterfaceTables(bool write, uint32_t finished, uint32_t owner,
                                                uint32_t& position, uint32_t& link);
  // The interface's own non-static method with the interface slot.
  MemberAnswer ownMethodWithSlot(uint32_t interface, uint32_t slot);
  std::optional<LinkError> putCode(uint32_t location, uint32_t method);
  uint32_t overriderStart(uint32_t classRecord, uint32_t candidate);

  ClassLinker& linker_;
  LayoutWriter& writer_;
  MemberLookup lookup_;
};

}  // namespace compiler
