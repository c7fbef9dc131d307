/*
 * Answers the type questions of compiled code from the ROM class records and vtables: instance
 * tests, assignability, and whether a thrown object's class matches a catch clause. The fast paths
 * compare the object's vtable first, then the ancestor display at the target's depth. When the
 * target's depth exceeds kDisplayDepth, they fall back to walking superclasses and interface
 * lists. The extern "C" entries hand the answers to the entry routines as 1 or 0.
 */
#include "kernel/type_checks.h"

#include "romimage/layout/class_record.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/vtable.h"

using zarn::romimage::ClassFlag;
using zarn::romimage::ClassRecord;
using zarn::romimage::VtableView;

namespace {

const ClassRecord& record(uint32_t address) { return *zarn::romimage::pointerTo<ClassRecord>(address); }

// The depth field is read as a signed 16-bit value, so a stored 0xFFFF compares as -1.
int32_t depthOf(uint32_t c) { return static_cast<int16_t>(record(c).depth); }

bool hasFlag(uint32_t c, uint32_t flag) { return (record(c).flags & flag) != 0; }

// java/lang/Object: the one class without a superclass that is neither primitive nor an
// interface (an array's superclass word is its component, never 0).
bool isObjectClass(uint32_t c) {
  return record(c).superclass == 0 && !hasFlag(c, ClassFlag::kPrimitive | ClassFlag::kInterface);
}

// The interface entries form a list: word 0 holds the interface, word 4 the next entry, and 0 ends
// it.
bool implementsInterface(VtableView v, uint32_t interface) {
  for (uint32_t entry = v.firstInterfaceEntry(); entry != 0;
       entry = zarn::romimage::load32(entry + 4)) {
    if (zarn::romimage::load32(entry) == interface) return true;
  }
  return false;
}

}  // namespace

bool TypeCheck::isInstance(uint32_t object, uint32_t c) noexcept {
  if (object == 0) return false;
  VtableView v(zarn::romimage::load32(object));
  if (v.address() == record(c).vtable) return true;
  const int32_t depth = depthOf(c);
  // A class deeper than the display has no ancestor slot, so the full superclass and interface
  // walk in isAssignableFrom decides.
  if (depth > kDisplayDepth) return isAssignableFrom(c, v.classRecord());
  if (isObjectClass(c)) return true;
  if (depth >= 1 && v.ancestor(static_cast<uint32_t>(depth)) == c) return true;
  if (hasFlag(c, ClassFlag::kInterface)) return implementsInterface(v, c);
  if (v.isArray()) return isAssignableFrom(c, v.classRecord());
  return false;
}

bool TypeCheck::isAssignableFrom(uint32_t target, uint32_t source) noexcept {
  if (source == target) return true;
  if (source == 0) return false;
  if (hasFlag(target, ClassFlag::kPrimitive) || hasFlag(source, ClassFlag::kPrimitive)) return false;
  if (isObjectClass(target)) return true;
  if (hasFlag(target, ClassFlag::kArray)) {
    // An array's superclass word holds its component, so int[] to Object[] compares int with
    // Object and fails at the primitive check.
    return hasFlag(source, ClassFlag::kArray) &&
           isAssignableFrom(record(target).superclass, record(source).superclass);
  }
  if (depthOf(source) > 1 && isAssignableFrom(target, record(source).superclass)) return true;
  if (hasFlag(target, ClassFlag::kInterface)) {
    const ClassRecord* s = &record(source);
    const uint32_t count = zarn::romimage::interfaceCount(s);
    for (uint32_t i = 0; i < count; ++i) {
      if (isAssignableFrom(target, zarn::romimage::interfaceAt(s, i))) return true;
    }
  }
  return false;
}

bool TypeCheck::catchMatches(uint32_t vtable, uint32_t catchClass) noexcept {
  // A catch class of 0 matches every thrown object.
  if (catchClass == 0) return true;
  uint32_t c = VtableView(vtable).classRecord();
  if (c == catchClass) return true;
  const int32_t depth = depthOf(catchClass);
  if (depth > kDisplayDepth) {
    while (c != 0 && depthOf(c) > depth) c = record(c).superclass;
    return c == catchClass;
  }
  if (depth <= 0) return true;
  return VtableView(vtable).ancestor(static_cast<uint32_t>(depth)) == catchClass;
}

void TypeCheck::setArrayStoreExceptionClass(uint32_t classRecord) noexcept {
  TypeCheck_arrayStoreExceptionClass = classRecord;
}

extern "C" {

int32_t TypeCheck_isInstanceSlow(uint32_t object, uint32_t classRecord) noexcept {
  return TypeCheck::isInstance(object, classRecord) ? 1 : 0;
}

int32_t TypeCheck_catchMatches(uint32_t vtable, uint32_t catchClass) noexcept {
  return TypeCheck::catchMatches(vtable, catchClass) ? 1 : 0;
}

uint32_t TypeCheck_arrayStoreExceptionClass = 0;

}  // extern "C"
