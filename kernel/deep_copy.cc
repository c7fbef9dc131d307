/*
 * Copies a graph of objects and answers the root's copy, or 0 with an error pending. shallow makes
 * one copy whose reference slots still name the originals. Strings get a fresh character array and
 * arrays are copied byte for byte. Other instances are copied only when they belong to one of the
 * looked-up copyable classes, while null, built-in ROM objects and MainTask instances are shared
 * as they are. copy then walks depth first: the copies being filled sit in a managed Object[]
 * stack, the index of each one's next slot sits in a std::vector, and each slot's original is
 * replaced by its copy before that copy is walked.
 */
#include "kernel/deep_copy.h"

#include <cstring>
#include <string>
#include <vector>

#include "kernel/class_runtime.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"
#include "kernel/type_checks.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_string.h"
#include "romimage/layout/vtable.h"

using ObjectLayout::wordAt;

namespace {

constexpr char kErrorClass[] = "java/lang/Error";
constexpr char kClassText[] = "class ";
constexpr int32_t kInitialStackLength = 16;

DeepCopy::Classes gClasses;
bool gClassesKnown = false;

const DeepCopy::Classes& classes() {
  if (!gClassesKnown) {
    gClasses = DeepCopy::lookUpClasses();
    // The classes are cached only once String is found; while that lookup answers 0, every call
    // looks them up again.
    gClassesKnown = gClasses.string != 0;
  }
  return gClasses;
}

bool isCopyable(uint32_t object) {
  const DeepCopy::Classes& c = classes();
  for (uint32_t type : {c.copyable, c.boolean, c.byteClass, c.integer, c.longClass, c.shortClass, c.vector,
                        c.hashtable, c.throwable}) {
    // Classes that answered 0 are skipped, so a missing class refuses nothing by itself.
    if (type != 0 && TypeCheck::isInstance(object, type)) return true;
  }
  return false;
}

// java/lang/Error with the class's text ("class " and its dotted name).
void refuse(uint32_t object) {
  const uint32_t type = ObjectLayout::classOf(object);
  std::string name(64, '\0');
  // The call answers the length it needs; when the 64-byte guess is too short, the buffer grows to
  // that length and the name is fetched again.
  int32_t needed = ZarnKNI_GetClassName(type, name.data(), static_cast<int32_t>(name.size()));
  if (needed > static_cast<int32_t>(name.size())) {
    name.assign(static_cast<size_t>(needed), '\0');
    needed = ZarnKNI_GetClassName(type, name.data(), needed);
  }
  // One byte fewer than the answered count is kept, so a count of 14 keeps 13 characters before
  // the slashes become dots.
  name.resize(needed > 0 ? static_cast<size_t>(needed - 1) : 0);
  for (char& ch : name) {
    if (ch == '/') ch = '.';
  }
  const std::string message = std::string(DeepCopy::kNotCopyableMessage) + kClassText + name;
  ZarnKNI_ThrowWithMessage(kErrorClass, message.c_str());
}

uint16_t* charsOf(uint32_t string) {
  const uint32_t array = wordAt(string + offsetof(zarn::romimage::RomString, value));
  return reinterpret_cast<uint16_t*>(static_cast<uintptr_t>(array + ObjectLayout::kArrayElementsOffset));
}

uint32_t copyString(uint32_t original) {
  NativeReferenceScope scope;
  // original is registered because the allocation of the copy may run a collection that keeps it
  // alive and moves it.
  scope.add(&original);
  const uint32_t count = zarn::romimage::StringView(original).count();
  const uint32_t copy = ZarnKNI_NewBlankString(static_cast<int32_t>(count));
  // 0 means the allocation failed with its error pending, which shallow reports as ok false.
  if (copy == 0) return 0;
  uint16_t* to = charsOf(copy);
  const zarn::romimage::StringView from(original);
  for (uint32_t i = 0; i < count; ++i) to[i] = from.charAt(i);
  return copy;
}

// One object copied with its references still pointing at the originals.
struct Made {
  uint32_t object;  // the copy, or the object itself where it passes
  bool ok;          // false: the error is pending
  bool walk;        // the copy has reference slots to copy
};

Made shallow(uint32_t object) {
  // These are shared rather than copied, and there is nothing under them to walk.
  if (object == 0 || Heap::isBuiltInRomObject(object)) return {object, true, false};
  const DeepCopy::Classes& c = classes();
  const uint32_t type = ObjectLayout::classOf(object);
  if (type == c.mainTask) return {object, true, false};
  if (type == c.string) {
    const uint32_t copy = copyString(object);
    return {copy, copy != 0, false};
  }
  NativeReferenceScope scope;
  scope.add(&object);
  const uint32_t sizeWord = ObjectLayout::sizeWordOf(object);
  if (ObjectLayout::isArraySizeWord(sizeWord)) {
    const int32_t length = ObjectLayout::arrayLength(object);
    // The new array has the original's class, so its elements are the same kind; the byte count is
    // length shifted by the element shift, e.g. 10 elements with shift 2 copy 40 bytes.
    const uint32_t copy = Heap::newArray(length, type);
    if (copy == 0) return {0, false, false};
    memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(copy + ObjectLayout::kArrayElementsOffset)),
           reinterpret_cast<const void*>(static_cast<uintptr_t>(object + ObjectLayout::kArrayElementsOffset)),
           static_cast<size_t>(length) << ObjectLayout::elementShift(sizeWord));
    // Only non-empty reference arrays are walked, since their elements still name the originals.
    return {copy, true, ObjectLayout::isReferenceArraySizeWord(sizeWord) && length > 0};
  }
  if (!isCopyable(object)) {
    refuse(object);
    return {0, false, false};
  }
  // A finalizable copy goes on the finalizable list as every new instance does, and keeps the
  // link word the allocator gave it.
  const bool finalizable = (ObjectLayout::classRecord(type).flags & zarn::romimage::ClassFlag::kFinalizable) != 0;
  // A failed Heap::newObject is taken to have set its own error; only the null-answering
  // Heap::newObjectOrNull gets OutOfMemoryError set here.
  const uint32_t copy = finalizable ? Heap::newObject(type) : Heap::newObjectOrNull(type);
  if (copy == 0) {
    if (!finalizable) Throw::setPending(Heap::statics().outOfMemoryError);
    return {0, false, false};
  }
  const uint32_t linkOffset = finalizable ? Heap::finalizerLinkOffset(copy) : 0;
  const uint32_t link = linkOffset != 0 ? wordAt(copy + linkOffset) : 0;
  // sizeWord is the instance's byte size here, so every byte from the first field to the end is
  // copied.
  memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(copy + zarn::romimage::kObjectFieldsOffset)),
         reinterpret_cast<const void*>(static_cast<uintptr_t>(object + zarn::romimage::kObjectFieldsOffset)),
         sizeWord - zarn::romimage::kObjectFieldsOffset);
  if (linkOffset != 0) wordAt(copy + linkOffset) = link;
  const zarn::romimage::VtableView vtable(ObjectLayout::vtableOf(copy));
  // A positive first entry of the reference map means the class has at least one reference field.
  return {copy, true, vtable.referenceOffset(0) > 0};
}

// The byte offset of reference slot i of a copy, 0 past its last one.
uint32_t slotOf(uint32_t object, uint32_t i) {
  // For an array, slot i is element i at 4 bytes each, so element 2 lies 8 bytes past
  // kArrayElementsOffset; otherwise the vtable's reference map gives the offset, and a
  // non-positive entry ends it.
  const uint32_t sizeWord = ObjectLayout::sizeWordOf(object);
  if (ObjectLayout::isArraySizeWord(sizeWord)) {
    return i < static_cast<uint32_t>(ObjectLayout::arrayLength(object)) ? ObjectLayout::kArrayElementsOffset + 4 * i : 0;
  }
  const int16_t offset = zarn::romimage::VtableView(ObjectLayout::vtableOf(object)).referenceOffset(i);
  return offset > 0 ? static_cast<uint32_t>(offset) : 0;
}

// A stack of twice the length with the same elements, or 0 (the error pending).
uint32_t grownStack(uint32_t stack) {
  NativeReferenceScope scope;
  scope.add(&stack);
  const int32_t length = ObjectLayout::arrayLength(stack);
  // The old stack stays registered while the doubled one is allocated, so 16 entries become 32,
  // then 64.
  const uint32_t grown = Heap::newArray(2 * length, classes().objectArray);
  if (grown == 0) return 0;
  for (int32_t i = 0; i < length; ++i) {
    ObjectLayout::arrayElement(grown, static_cast<uint32_t>(i)) = ObjectLayout::arrayElement(stack, static_cast<uint32_t>(i));
  }
  return grown;
}

}  // namespace

void DeepCopy::setClasses(const Classes& c) noexcept {
  gClasses = c;
  gClassesKnown = true;
}

DeepCopy::Classes DeepCopy::lookUpClasses() noexcept {
  Classes c;
  c.string = ClassRuntime::systemClass("java/lang/String");
  c.objectArray = ClassRuntime::systemClass("[Ljava/lang/Object;");
  c.copyable = ClassRuntime::systemClass("Copyable");
  c.mainTask = ClassRuntime::systemClass("MainTask");
  c.boolean = ClassRuntime::systemClass("java/lang/Boolean");
  c.byteClass = ClassRuntime::systemClass("java/lang/Byte");
  c.integer = ClassRuntime::systemClass("java/lang/Integer");
  c.longClass = ClassRuntime::systemClass("java/lang/Long");
  c.shortClass = ClassRuntime::systemClass("java/lang/Short");
  c.vector = ClassRuntime::systemClass("java/util/Vector");
  c.hashtable = ClassRuntime::systemClass("java/util/Hashtable");
  c.throwable = ClassRuntime::systemClass("java/lang/Throwable");
  return c;
}

uint32_t DeepCopy::copy(uint32_t object, uint32_t) noexcept {
  const Made root = shallow(object);
  // With an error pending or no slots to walk, the shallow result is the answer.
  if (!root.ok || !root.walk) return root.ok ? root.object : 0;

  // The walk: the copies whose slots are being copied, outermost first, each with the index of
  // its next slot. A slot's original is replaced by its copy before the copy's own slots.
  uint32_t result = root.object;
  uint32_t stack = 0;
  uint32_t pending = 0;
  // All three locals are registered before the first allocation, so the result, the stack array
  // and a child held across growth survive a collection and follow any move.
  NativeReferenceScope scope;
  scope.add(&result);
  scope.add(&stack);
  scope.add(&pending);
  stack = Heap::newArray(kInitialStackLength, classes().objectArray);
  if (stack == 0) return 0;
  ObjectLayout::arrayElement(stack, 0) = result;
  // next[d] is the index of the next slot of the copy at stack element d; the vector's size is the
  // current depth.
  std::vector<uint32_t> next{0};
  while (!next.empty()) {
    const uint32_t depth = static_cast<uint32_t>(next.size());
    const uint32_t slot = slotOf(ObjectLayout::arrayElement(stack, depth - 1), next.back());
    if (slot == 0) {
      // A finished copy's entry is cleared so the stack array holds only copies still being
      // filled.
      ObjectLayout::arrayElement(stack, depth - 1) = 0;
      next.pop_back();
      continue;
    }
    // The index advances before the child is made, and the slot is then overwritten with the copy,
    // so the parent never keeps naming the original.
    ++next.back();
    const Made child = shallow(wordAt(ObjectLayout::arrayElement(stack, depth - 1) + slot));
    if (!child.ok) return 0;
    wordAt(ObjectLayout::arrayElement(stack, depth - 1) + slot) = child.object;
    if (!child.walk) continue;
    // kMaxDepth bounds the nesting: a deeper graph fails with StackOverflowError instead of
    // growing the stack further.
    if (depth == kMaxDepth) {
      Throw::setPending(Throw::statics().stackOverflowError);
      return 0;
    }
    if (depth == static_cast<uint32_t>(ObjectLayout::arrayLength(stack))) {
      // The child waits in pending, a registered variable, while grownStack allocates, so a
      // collection there keeps it and updates it.
      pending = child.object;
      stack = grownStack(stack);
      if (stack == 0) return 0;
      ObjectLayout::arrayElement(stack, depth) = pending;
      pending = 0;
    } else {
      ObjectLayout::arrayElement(stack, depth) = child.object;
    }
    next.push_back(0);
  }
  return result;
}

int32_t DeepCopy::objectSize(uint32_t object) noexcept { return static_cast<int32_t>(ObjectLayout::objectSize(object)); }

bool DeepCopy::isArrayObject(uint32_t object) noexcept {
  return ObjectLayout::isArraySizeWord(ObjectLayout::sizeWordOf(object));
}

extern "C" {

uint32_t Kernel_deepCopyBody(uint32_t object, uint32_t targetTask) noexcept { return DeepCopy::copy(object, targetTask); }

int32_t Kernel_objectSize(uint32_t object) noexcept { return DeepCopy::objectSize(object); }

// The bool becomes 1 or 0 for the C callers.
int32_t Kernel_isArrayObject(uint32_t object) noexcept { return DeepCopy::isArrayObject(object) ? 1 : 0; }

}  // extern "C"

ZARN_NATIVE_ENTRY(Kernel_deepCopy, Kernel_deepCopyBody, 0)
