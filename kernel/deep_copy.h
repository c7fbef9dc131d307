#pragma once

// Deep copies of event payloads. Objects that travel with events and calls between tasks are
// never shared: every receiving registration gets its own copy of the payload, and a listener's
// exception travels back to its caller as a copy. Strings, arrays, boxed numbers (Boolean, Byte,
// Integer, Long, Short), Vector, Hashtable, Throwable and every class implementing Copyable are
// copied; objects of the ROM image and MainTask objects pass as they are; anything else is
// refused with java/lang/Error "Attempt to deep copy non-Copyable object of type " followed by
// the class's text ("class " and its dotted name).
//
// The copy follows every reference without remembering what it copied: an object reached twice
// is copied twice. It walks the graph depth first in field and index order with an explicit
// stack (a managed Object[], so that the objects on it move with the compactor) rather than C++
// recursion, which a native reserve of 12,500 bytes could not hold; a graph deeper than
// kMaxDepth (every cycle) ends in the kernel's stack-overflow error, as the recursion would.

#include <cstdint>

namespace DeepCopy {

inline constexpr char kNotCopyableMessage[] = "Attempt to deep copy non-Copyable object of type ";
inline constexpr uint32_t kMaxDepth = 4096;

// The classes the copy tests against (0 for a class the image does not have).
struct Classes {
  uint32_t string = 0;
  uint32_t objectArray = 0;  // the walk's stack
  uint32_t copyable = 0;
  uint32_t mainTask = 0;
  uint32_t boolean = 0;
  uint32_t byteClass = 0;
  uint32_t integer = 0;
  uint32_t longClass = 0;
  uint32_t shortClass = 0;
  uint32_t vector = 0;
  uint32_t hashtable = 0;
  uint32_t throwable = 0;
};
// Tests give their own classes; otherwise they are looked up by name on first use.
void setClasses(const Classes& classes) noexcept;
Classes lookUpClasses() noexcept;

// The copy for the target task (0 for a null object); 0 with the error pending on failure.
uint32_t copy(uint32_t object, uint32_t targetTask) noexcept;

// Kernel.objectSize: the instance size, or 16 + (length << log2 element size) for an array.
int32_t objectSize(uint32_t object) noexcept;
// Kernel.isArrayObject: the object's size word is negative.
bool isArrayObject(uint32_t object) noexcept;

}  // namespace DeepCopy

// Natives of zarn.nopkg.Kernel: deepCopy (an entry stub over its body; it allocates and throws),
// objectSize and isArrayObject.
extern "C" {
void Kernel_deepCopy() noexcept;
uint32_t Kernel_deepCopyBody(uint32_t object, uint32_t targetTask) noexcept;
int32_t Kernel_objectSize(uint32_t object) noexcept;
int32_t Kernel_isArrayObject(uint32_t object) noexcept;
}
