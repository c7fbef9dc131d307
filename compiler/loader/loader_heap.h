#pragma once

// Allocation of the loader's heap records through Heap: MethodDescriptors, FieldDescriptors
// and the java/lang/Class[] interface lists of class records. The class records these
// objects are instances of come from the image that runs the session (the ROM image on the
// device, the builder's own records at build time). Every allocation answers 0 when the
// heap is exhausted.

#include <cstdint>

namespace compiler {

struct LoaderClasses {
  uint32_t methodDescriptor = 0;  // class of MethodDescriptor objects
  uint32_t fieldDescriptor = 0;   // class of FieldDescriptor objects
  uint32_t classArray = 0;        // java/lang/Class[]
};

class LoaderHeap {
 public:
  explicit LoaderHeap(const LoaderClasses& classes) noexcept : classes_(classes) {}

  const LoaderClasses& classes() const noexcept { return classes_; }

  // A new MethodDescriptor of the class, every other word zero (slot 0 included).
  uint32_t newMethodDescriptor(uint32_t declaringClass) noexcept;
  // A new FieldDescriptor of the class, every other word zero.
  uint32_t newFieldDescriptor(uint32_t declaringClass) noexcept;
  // A new java/lang/Class[] of the length, elements null.
  uint32_t newClassArray(uint32_t length) noexcept;

 private:
  LoaderClasses classes_;
};

}  // namespace compiler
