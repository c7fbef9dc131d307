/*
 * Lays out loaded classes in two stages. layoutClass, run first, checks the superclass and
 * interfaces, sets depth and inherited kind flags, gives each non-constant field an offset, has
 * the writer allocate the static areas and numbers the vtable slots, storing instanceSize and
 * vtableSlotCount in the class record. finishClass later reads those values to write one block per
 * class that gets a vtable: reference-offset list, ancestor display, size word, class record word,
 * slots holding each slot's final overrider, and a linked chain of interface tables. blockSize
 * sizes that block by running the interface-table walk without writing.
 */
#include "compiler/loader/class_layout.h"

#include <vector>

#include "kernel/class_registry.h"
#include "romimage/layout/vtable.h"

namespace compiler {

namespace {

using zarn::romimage::ClassRecord;

constexpr uint32_t kObjectHeaderSize = zarn::romimage::kObjectFieldsOffset;
// Kinds a class takes from its superclass; from its interfaces it takes only kClassFinalizable.
constexpr uint32_t kInheritedKinds = kClassThrowable | kClassFinalizable;
// Display (four words), size word, class record, first interface-table entry.
constexpr uint32_t kBlockFixedBytes = 16 + 4 + 4 + 4;
// Each interface-table entry begins with the interface's reference and a link word to the next
// entry; its slots follow.
constexpr uint32_t kInterfaceEntryHeaderBytes = 8;

// Types kTypeBoolean through kTypeLong take 2 to the power of the type's low two bits in bytes;
// every other type, references included, takes four.
uint32_t fieldSize(uint32_t type) {
  if (type >= kTypeBoolean && type <= kTypeLong) return 1u << (type & 3);
  return 4;
}

// multiple must be nonzero; roundUp(13, 4) is 16 and roundUp(16, 4) stays 16.
uint32_t roundUp(uint32_t value, uint32_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

bool has(uint32_t flags, uint32_t bits) { return (flags & bits) != 0; }

// The class registry makes the records of classes defined at run time as instances of
// java/lang/Class, so that class is as large as such a record and lists the loader's
// reference words, whatever fields its source declares.
bool isClassRecordClass(ClassLinker& linker, uint32_t classRecord) {
  return linker.classNameOf(classRecordAt(classRecord).classKey) == "java.lang.Class";
}

// The offsets of an instance's reference words: its reference fields, and the loader's words
// of a class record.
bool instanceReferenceOffsets(ClassLinker& linker, uint32_t classRecord, std::vector<uint16_t>& offsets) {
  if (!referenceFieldOffsets(classRecord, offsets)) return false;
  if (isClassRecordClass(linker, classRecord)) {
    offsets.insert(offsets.end(), std::begin(kLoadedClassReferenceOffsets), std::end(kLoadedClassReferenceOffsets));
  }
  return true;
}

// log2 of an array's element size from the element class record: primitive records hold
// their element size as instance size; everything else is a reference.
uint32_t arraySizeWord(uint32_t arrayClass) {
  const ClassRecord& element = classRecordAt(classRecordAt(arrayClass).superclass);
  if (!has(element.flags, zarn::romimage::ClassFlag::kPrimitive)) {
    return zarn::romimage::kReferenceArraySizeWord;
  }
  uint32_t log2 = 0;
  while ((1u << log2) < element.instanceSize) log2++;
  return zarn::romimage::arraySizeWord(log2, false);
}

}  // namespace

ClassLayout::ClassLayout(ClassLinker& linker, LayoutWriter& writer) noexcept
    : linker_(linker), writer_(writer), lookup_(linker.heap()) {}

bool ClassLayout::getsVtable(uint32_t classRecord) noexcept {
  // A nonzero vtable means the class already has its block; otherwise arrays always get one, other
  // classes only when a non-private constructor made them instantiable and they are neither
  // interfaces nor abstract.
  const ClassRecord& c = classRecordAt(classRecord);
  if (c.vtable != 0) return false;
  if (has(c.flags, kClassArray)) return true;
  return has(c.flags, kClassInstantiable) && !has(c.flags, kAccInterface | kAccAbstract);
}

// --- Layout ---

std::optional<LinkError> ClassLayout::layoutClass(uint32_t classRecord) noexcept {
  ClassRecord& c = classRecordAt(classRecord);
  c.flags |= kClassPrepared;
  linker_.errors().setContext(linker_.classNameOf(c.classKey), "");
  std::optional<LinkError> error = layOut(classRecord);
  // Cleared after a failure too, so that no later message names this class.
  linker_.errors().setContext("", "");
  return error;
}

std::optional<LinkError> ClassLayout::layOut(uint32_t classRecord) {
  ClassRecord& c = classRecordAt(classRecord);
  LinkErrors& errors = linker_.errors();

  uint32_t super = c.superclass;
  uint32_t instanceSize = kObjectHeaderSize;
  uint32_t nextSlot = 0;
  if (has(c.flags, kAccInterface)) {
    // An interface needs a superclass at depth 0; it has depth 0 itself and no instance size.
    if (super == 0 || classRecordAt(super).depth != 0) return errors.classFormatError();
    c.depth = 0;
    instanceSize = 0;
  } else if (super == 0) {
    c.depth = 0;  // the root class
  } else {
    const ClassRecord& s = classRecordAt(super);
    // The superclass must be public or in the same package, and neither an interface nor final.
    if ((!has(s.flags, kAccPublic) && !linker_.samePackage(super, classRecord)) ||
        has(s.flags, kAccInterface | kAccFinal)) {
      return errors.incompatibleClassChange(linker_.classNameOf(s.classKey));
    }
    // Fields and new slots continue after the superclass's: instance size 24 and 5 slots put the
    // first int field at 24 and the first new slot at 5.
    instanceSize = s.instanceSize;
    nextSlot = s.vtableSlotCount;
    c.depth = static_cast<uint16_t>(s.depth + 1);
  }
  if (super != 0) c.flags |= classRecordAt(super).flags & kInheritedKinds;

  // Interfaces are checked from last to first, so the last refused one in the list names the
  // error.
  for (uint32_t i = interfaceCountOf(classRecord); i-- > 0;) {
    uint32_t interface = interfaceOf(classRecord, i);
    const ClassRecord& in = classRecordAt(interface);
    if ((!has(in.flags, kAccPublic) && !linker_.samePackage(interface, classRecord)) ||
        !has(in.flags, kAccInterface)) {
      return errors.incompatibleClassChange(linker_.classNameOf(in.classKey));
    }
    c.flags |= in.flags & kClassFinalizable;
  }

  // Fields: instance offsets at multiples of their size; statics in the class's two areas.
  uint32_t staticBytes = 0;
  uint32_t referenceStatics = 0;
  const LoadedClass& loaded = LoadedClass::at(classRecord);
  // Example: with instanceSize 12, a long of size 8 goes at 16 and a following int at 24, leaving
  // 28.
  for (uint32_t f = loaded.fieldList; f != 0; f = FieldDescriptor::at(f).next) {
    FieldDescriptor& field = FieldDescriptor::at(f);
    if (field.isConstant()) continue;
    uint32_t size = fieldSize(field.type);
    if (!field.isStatic()) {
      field.offset = roundUp(instanceSize, size);
      instanceSize = field.offset + size;
    } else if (ClassLinker::typeKind(field.type) == kReferenceKind) {
      // Reference statics are counted in words in their own area: the third one gets offset 8.
      field.offset = 4 * referenceStatics++;
    } else {
      field.offset = roundUp(staticBytes, size);
      staticBytes = field.offset + size;
    }
  }
  if (isClassRecordClass(linker_, classRecord) && instanceSize < kLoadedClassSize) instanceSize = kLoadedClassSize;
  c.instanceSize = instanceSize;
  // Rounded to whole words, so 6 bytes of statics become 8.
  staticBytes = roundUp(staticBytes, 4);

  writer_.classCompiled(classRecord);
  // An area is requested only when non-empty; a zero base for a non-empty request is a failed
  // allocation.
  uint32_t staticBase = staticBytes != 0 ? writer_.allocateStatics(classRecord, staticBytes) : 0;
  uint32_t referenceBase =
      referenceStatics != 0 ? writer_.allocateRefStatics(classRecord, referenceStatics) : 0;
  if ((staticBytes != 0 && staticBase == 0) || (referenceStatics != 0 && referenceBase == 0)) {
    return LinkError{std::string(kOutOfMemoryErrorClass), ""};  // the writer has no room
  }
  // Static offsets were relative to their area; adding the area's base makes them absolute.
  for (uint32_t f = loaded.fieldList; f != 0; f = FieldDescriptor::at(f).next) {
    FieldDescriptor& field = FieldDescriptor::at(f);
    if (field.isConstant() || !field.isStatic()) continue;
    field.offset += ClassLinker::typeKind(field.type) == kReferenceKind ? referenceBase : staticBase;
  }

  // The slot count is stored only after every method got its slot, so a failure leaves the old
  // count.
  if (auto error = layoutMethods(classRecord, nextSlot)) return error;
  c.vtableSlotCount = static_cast<uint16_t>(nextSlot);
  return std::nullopt;
}

std::optional<LinkError> ClassLayout::layoutMethods(uint32_t classRecord, uint32_t& nextSlot) {
  ClassRecord& c = classRecordAt(classRecord);
  const bool isInterface = has(c.flags, kAccInterface);
  for (uint32_t m = LoadedClass::at(classRecord).methodList; m != 0;
       m = MethodDescriptor::at(m).next) {
    MethodDescriptor& method = MethodDescriptor::at(m);
    if (method.isConstructor()) {
      method.slot = kNoSlot;
      // A non-private constructor is what lets getsVtable give the class a vtable.
      if (!has(method.flags, kAccPrivate)) c.flags |= kClassInstantiable;
      continue;
    }
    if (method.isStatic()) {
      method.slot = static_cast<int16_t>(method.slot - 1);
      continue;
    }
    if (isInterface) {
      // Interface methods are numbered in list order and always dispatched virtually.
      method.slot = static_cast<int16_t>(nextSlot++);
      method.flags |= kMethodVirtualDispatch;
      continue;
    }
    if (has(c.flags | method.flags, kAccAbstract)) method.flags |= kMethodVirtualDispatch;

    // Every superclass is asked, not only the nearest: a method farther up that this class
    // may access gives its slot even when a nearer one matched.
    int32_t slot = kNoSlot;
    bool matched = false;
    if (!has(method.flags, kAccPrivate)) {
      for (uint32_t s = c.superclass; s != 0; s = superclassOf(s)) {
        MemberAnswer found = lookup_.findMethod(s, method.name, method.signature);
        if (found.outOfMemory) return LinkError{std::string(kOutOfMemoryErrorClass), ""};
        if (found.member == 0) continue;
        MethodDescriptor& inherited = MethodDescriptor::at(found.member);
        if (inherited.isStatic() || !isAccessibleMethod(found.member) ||
            !linker_.canAccessMember(classRecord, s, inherited.flags)) {
          continue;
        }
        if (has(inherited.flags, kAccFinal)) {
          return linker_.errors().incompatibleClassChange(linker_.classNameOf(c.classKey));
        }
        // The inherited method is marked for virtual dispatch only when its superclass was defined
        // at run time.
        if (isDefinedAtRunTime(s)) inherited.flags |= kMethodVirtualDispatch;
        slot = inherited.slot;
        matched = true;
      }
    }
    if (!matched) {
      // Without an accessible match, a private or final method, or any method of a private or
      // final class, gets no slot; others take the next one: nextSlot 5 gives slot 5 and becomes
      // 6.
      slot = has((c.flags | method.flags), kAccPrivate | kAccFinal) ? kNoSlot
                                                                     : static_cast<int32_t>(nextSlot++);
    }
    method.slot = static_cast<int16_t>(slot);
  }
  return std::nullopt;
}

// --- Finishing ---

int ClassLayout::interfaceOwner(uint32_t classRecord, uint32_t interface, uint32_t owner) noexcept {
  for (uint32_t i = 0, n = interfaceCountOf(classRecord); i < n; i++) {
    uint32_t listed = interfaceOf(classRecord, i);
    if (listed == interface) return classRecord == owner ? 1 : 2;
    if (int answer = interfaceOwner(listed, interface, owner)) return answer;
  }
  return 0;
}

int64_t ClassLayout::blockSize(uint32_t classRecord) noexcept {
  const ClassRecord& c = classRecordAt(classRecord);
  std::vector<uint16_t> offsets;
  uint32_t slots = c.vtableSlotCount;
  if (!has(c.flags, kClassArray)) {
    if (!instanceReferenceOffsets(linker_, classRecord, offsets)) return -1;
  }
  uint32_t position = 0;
  uint32_t link = 0;
  for (uint32_t owner = classRecord; owner != 0; owner = superclassOf(owner)) {
    writeInterfaceTables(false, classRecord, owner, position, link);
  }
  // Terminator half, a half per reference offset, the fixed 28 bytes, a word per slot and the
  // interface tables: 2 offsets, 5 slots and no interfaces give 54.
  return 2 + 2 * int64_t(offsets.size()) + kBlockFixedBytes + 4 * int64_t(slots) + position;
}

std::optional<LinkError> ClassLayout::finishClass(uint32_t classRecord) noexcept {
  if (!getsVtable(classRecord)) return std::nullopt;
  ClassRecord& c = classRecordAt(classRecord);
  const bool isArray = has(c.flags, kClassArray);

  // An array class dispatches like java/lang/Object and has no fields.
  uint32_t slotClass = classRecord;
  if (isArray) {
    ClassRegistry& registry = linker_.registry();
    slotClass = registry.findClass(registry.keyOfName("java/lang/Object", false));
    // Set before blockSize reads the slot count; 0 when java/lang/Object is not found.
    c.vtableSlotCount = slotClass != 0 ? classRecordAt(slotClass).vtableSlotCount : 0;
  }

  // A reference field beyond the reach of a 16-bit offset cannot be listed.
  const LinkError offsetTooLarge{std::string(kErrorClass), ""};
  std::vector<uint16_t> offsets;
  if (!isArray && !instanceReferenceOffsets(linker_, classRecord, offsets)) return offsetTooLarge;
  int64_t size = blockSize(classRecord);
  if (size < 0) return offsetTooLarge;
  // Every term of the size is even, so the padding is 0 or 2 and puts the display a multiple of 4
  // bytes after base: 54 bytes get 2.
  uint32_t padding = size % 4 == 0 ? 0 : 2;
  uint32_t base = writer_.allocate(classRecord, static_cast<uint32_t>(size) + padding);
  if (base == 0) return LinkError{std::string(kOutOfMemoryErrorClass), ""};

  uint32_t p = base + padding;
  writer_.putHalf(p, static_cast<uint16_t>(zarn::romimage::referenceListTerminator(
                         static_cast<uint32_t>(offsets.size()))));
  p += 2;
  for (uint16_t offset : offsets) {
    writer_.putHalf(p, offset);
    p += 2;
  }

  // The display: the ancestors at depths 4, 3, 2, 1 (none for arrays).
  std::vector<uint32_t> chain;  // chain[d] = the ancestor at depth d
  if (!isArray) {
    chain.assign(c.depth + 1u, 0);
    for (uint32_t a = classRecord; a != 0; a = superclassOf(a)) {
      chain[classRecordAt(a).depth] = a;
    }
  }
  // Example: a class at depth 2 writes 0, 0, its own record, then its depth-1 ancestor; the
  // depth-0 root is never stored.
  for (uint32_t depth = zarn::romimage::kDisplayDepths; depth >= 1; depth--) {
    if (isArray || depth > c.depth) {
      writer_.putWord(p, 0);
    } else {
      writer_.putReference(p, chain[depth]);
    }
    p += 4;
  }
  writer_.putWord(p, isArray ? arraySizeWord(classRecord) : c.instanceSize);
  p += 4;
  const uint32_t vtable = p;
  writer_.putReference(p, classRecord);
  p += 4;
  writer_.putWord(p, 0);
  // link tracks the link word that the next interface-table entry's address goes into.
  uint32_t link = p;
  c.vtable = link;  // the location of the last interface-table link while writing
  p += 4;

  if (auto error = writeSlots(p, slotClass, 0)) return error;
  if (!isArray) {
    for (uint32_t owner = classRecord; owner != 0; owner = superclassOf(owner)) {
      if (auto error = writeInterfaceTables(true, classRecord, owner, p, link)) return error;
    }
  }
  // The published vtable address is the word holding the class record reference; slots start two
  // words later.
  c.vtable = vtable;
  return std::nullopt;
}

uint32_t ClassLayout::overriderStart(uint32_t classRecord, uint32_t candidate) {
  // An accessible candidate may be overridden from the class itself; otherwise the search starts
  // at the first ancestor not defined at run time, or 0 when there is none.
  if (isAccessibleMethod(candidate)) return classRecord;
  uint32_t start = classRecord;
  while (start != 0 && isDefinedAtRunTime(start)) start = superclassOf(start);
  return start;
}

std::optional<LinkError> ClassLayout::putCode(uint32_t location, uint32_t method) {
  // A missing or abstract implementation gets the error trap stub.
  if (method == 0 || MethodDescriptor::at(method).isAbstract()) {
    writer_.putImageAddress(location, linker_.trapStubs().error, true);
    return std::nullopt;
  }
  const MethodDescriptor& m = MethodDescriptor::at(method);
  // The last argument is false only for code of a run-time class that has code or split code.
  bool compiledHere = isDefinedAtRunTime(m.declaringClass) &&
                      (m.codeSize() != 0 || has(m.flags, kMethodSplitCode));
  writer_.putImageAddress(location, m.code, !compiledHere);
  return std::nullopt;
}

std::optional<LinkError> ClassLayout::writeSlots(uint32_t& position, uint32_t classOrInterface,
                                                 uint32_t finished) {
  const LinkError outOfMemory{std::string(kOutOfMemoryErrorClass), ""};
  if (finished == 0) {
    // The slots of a class: each slot's final overrider.
    const uint32_t cls = classOrInterface;
    for (uint32_t k = 0; k < classRecordAt(cls).vtableSlotCount; k++, position += 4) {
      MemberAnswer found = lookup_.findMethodBySlot(cls, static_cast<int32_t>(k));
      if (found.outOfMemory) return outOfMemory;
      uint32_t candidate = found.member;
      if (candidate != 0) {
        const uint32_t start = overriderStart(cls, candidate);
        // Repeats until a pass changes nothing; each pass walks from start up to the candidate's
        // declaring class and takes the first non-private same-named method when the candidate is
        // public, protected or in that package. Example: C extends B extends A, slot finds A.m, B
        // declares m: pass one takes B.m, pass two walks only C.
        for (bool replaced = true; replaced;) {
          replaced = false;
          const MethodDescriptor& cm = MethodDescriptor::at(candidate);
          for (uint32_t c = start; c != 0 && c != cm.declaringClass; c = superclassOf(c)) {
            MemberAnswer own = lookup_.findMethod(c, cm.name, cm.signature);
            if (own.outOfMemory) return outOfMemory;
            if (own.member == 0) continue;
            const MethodDescriptor& om = MethodDescriptor::at(own.member);
            if (has(om.flags, kAccPrivate)) continue;
            if (has(cm.flags, kAccPublic | kAccProtected) ||
                linker_.samePackage(c, cm.declaringClass)) {
              candidate = own.member;
              replaced = true;
              break;
            }
          }
        }
      }
      if (auto error = putCode(position, candidate)) return error;
    }
    return std::nullopt;
  }

  // The implementations of an interface's methods in the finished class.
  const uint32_t interface = classOrInterface;
  const uint32_t slotCount = classRecordAt(interface).vtableSlotCount;
  for (uint32_t k = 0; k < slotCount; k++, position += 4) {
    MemberAnswer declared = ownMethodWithSlot(interface, k);
    if (declared.outOfMemory) return outOfMemory;
    uint32_t implementation = 0;
    if (declared.member != 0) {
      const MethodDescriptor& im = MethodDescriptor::at(declared.member);
      uint32_t start = overriderStart(finished, declared.member);
      // The implementation is the first public non-static method with the interface method's name
      // and signature, searched upward from overriderStart; none leaves the trap stub.
      for (uint32_t c = start; c != 0; c = superclassOf(c)) {
        MemberAnswer own = lookup_.findMethod(c, im.name, im.signature);
        if (own.outOfMemory) return outOfMemory;
        if (own.member == 0) continue;
        const MethodDescriptor& om = MethodDescriptor::at(own.member);
        if (has(om.flags, kAccPublic) && !om.isStatic()) {
          implementation = own.member;
          break;
        }
      }
    }
    if (auto error = putCode(position, implementation)) return error;
  }
  return std::nullopt;
}

MemberAnswer ClassLayout::ownMethodWithSlot(uint32_t interface, uint32_t slot) {
  // A run-time interface is searched in its own method list by slot.
  if (isDefinedAtRunTime(interface)) {
    for (uint32_t m = LoadedClass::at(interface).methodList; m != 0;
         m = MethodDescriptor::at(m).next) {
      const MethodDescriptor& method = MethodDescriptor::at(m);
      if (!method.isStatic() && method.slot == static_cast<int32_t>(slot)) return {m, false};
    }
    return {};
  }
  // A ROM interface: its own entries only, never java/lang/Object's.
  const ClassRecord& record = classRecordAt(interface);
  const auto* entries = zarn::romimage::methodEntries(&record);
  for (uint32_t i = 0; i < record.methodCount; i++) {
    // ROM entries are matched by slot and then resolved through the lookup by name and signature
    // ids.
    if (entries[i].vtableSlot == slot && !(entries[i].flags & kAccStatic)) {
      return lookup_.findMethod(interface, entries[i].nameId, entries[i].signatureId);
    }
  }
  return {};
}

std::optional<LinkError> ClassLayout::writeInterfaceTables(bool write, uint32_t finished,
                                                           uint32_t owner, uint32_t& position,
                                                           uint32_t& link) {
  for (uint32_t i = 0, n = interfaceCountOf(owner); i < n; i++) {
    const uint32_t interface = interfaceOf(owner, i);
    int answer = 0;
    // The search runs from finished up its superclasses, so each interface gets its table only
    // under the type through which it is first found.
    for (uint32_t c = finished; c != 0 && answer == 0; c = superclassOf(c)) {
      answer = interfaceOwner(c, interface, owner);
    }
    if (answer != 1) continue;
    const uint32_t entry = position;
    // The entry's address goes into the previous link word, and the new entry's link word becomes
    // the next one to fill.
    if (write) {
      writer_.putImageAddress(link, entry, false);
      writer_.putReference(entry, interface);
      writer_.putWord(entry + 4, 0);
      link = entry + 4;
      position += kInterfaceEntryHeaderBytes;
      if (auto error = writeSlots(position, interface, finished)) return error;
    } else {
      // Without writing only the size is counted: an interface with 3 slots adds 8 + 12 = 20
      // bytes.
      position += kInterfaceEntryHeaderBytes + 4 * classRecordAt(interface).vtableSlotCount;
    }
    if (auto error = writeInterfaceTables(write, finished, interface, position, link)) {
      return error;
    }
  }
  return std::nullopt;
}

}  // namespace compiler
