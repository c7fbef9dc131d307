/*
 * Turns the kernel's member searches into MemberAnswer results. Each lookup passes the session's
 * descriptor class, so a match in an image class's member table can be wrapped in a new
 * descriptor. A match whose wrapping yields 0 is reported as out of memory, not as not found. Free
 * functions give the superclass, the direct interfaces and reference-field offsets for any class
 * record.
 */
#include "compiler/loader/member_lookup.h"

#include "compiler/loader/loaded_class.h"
#include "kernel/class_runtime.h"

namespace compiler {

namespace {

// The kernel's search found the member; a member-table entry still needs its descriptor.
template <typename Location>
MemberAnswer answerOf(const Location& at, uint32_t descriptorClass) {
  // A search that found nothing answers a zero member with outOfMemory false, so "absent" is never
  // mistaken for heap exhaustion.
  if (!at.found()) return {};
  const uint32_t member = ClassRuntime::descriptorOf(at, descriptorClass);
  // outOfMemory is true only when the search found a member but descriptorOf answered 0.
  return {member, member == 0};
}

}  // namespace

uint32_t superclassOf(uint32_t classRecord) {
  const zarn::romimage::ClassRecord& c = classRecordAt(classRecord);
  // Array and primitive records answer 0 whatever their superclass word holds.
  if (c.flags & (kClassArray | zarn::romimage::ClassFlag::kPrimitive)) return 0;
  // While a class is being defined its superclass is still a key in the vtable word, and the
  // superclass word is 0.
  return c.superclass;
}

uint32_t interfaceCountOf(uint32_t classRecord) {
  return zarn::romimage::interfaceCount(&classRecordAt(classRecord));
}

uint32_t interfaceOf(uint32_t classRecord, uint32_t index) {
  return zarn::romimage::interfaceAt(&classRecordAt(classRecord), index);
}

MemberAnswer MemberLookup::findMethod(uint32_t classRecord, uint16_t name, uint16_t signature) noexcept {
  return answerOf(ClassRuntime::locateOwnMethod(classRecord, name, signature), heap_.classes().methodDescriptor);
}

MemberAnswer MemberLookup::findField(uint32_t classRecord, uint16_t name, uint32_t type) noexcept {
  return answerOf(ClassRuntime::locateOwnField(classRecord, name, type), heap_.classes().fieldDescriptor);
}

MemberAnswer MemberLookup::findMethodBySlot(uint32_t classRecord, int32_t slot) noexcept {
  return answerOf(ClassRuntime::locateMethodBySlot(classRecord, slot), heap_.classes().methodDescriptor);
}

bool referenceFieldOffsets(uint32_t classRecord, std::vector<uint16_t>& offsets) {
  // The lambda captures nothing, so it can be passed as a plain callback. The vector travels
  // through the context pointer, and each offset is narrowed to 16 bits; the integer argument is
  // ignored.
  const auto collect = [](void* context, int32_t, uint32_t offset) {
    static_cast<std::vector<uint16_t>*>(context)->push_back(static_cast<uint16_t>(offset));
  };
  // The result is true exactly when the kernel walk returns a value.
  return ClassRuntime::forEachReferenceField(classRecord, 0, collect, &offsets).has_value();
}

}  // namespace compiler
