/*
 * Allocates the loader's records through Heap, using the classes held by LoaderHeap. The
 * descriptor allocators set declaringClass only when Heap answered a nonzero object. Otherwise the
 * 0 passes through, so callers can detect exhaustion.
 */
#include "compiler/loader/loader_heap.h"

#include "compiler/loader/method_descriptor.h"
#include "kernel/heap.h"

namespace compiler {

uint32_t LoaderHeap::newMethodDescriptor(uint32_t declaringClass) noexcept {
  uint32_t method = Heap::newObject(classes_.methodDescriptor);
  if (method != 0) MethodDescriptor::at(method).declaringClass = declaringClass;
  return method;
}

uint32_t LoaderHeap::newFieldDescriptor(uint32_t declaringClass) noexcept {
  uint32_t field = Heap::newObject(classes_.fieldDescriptor);
  if (field != 0) FieldDescriptor::at(field).declaringClass = declaringClass;
  return field;
}

uint32_t LoaderHeap::newClassArray(uint32_t length) noexcept {
  // The length is passed to Heap as a signed 32-bit count.
  return Heap::newArray(static_cast<int32_t>(length), classes_.classArray);
}

}  // namespace compiler
