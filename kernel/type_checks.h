#pragma once

// Type tests of instanceof, checkcast and aastore, the class match of exception dispatch and
// the assignability test they fall back on.
//
// What they read: of a class record its flags (interface, primitive, array), its superclass
// (for an array class the component class), its interface list, its depth (signed 16 bits)
// and its vtable; of a vtable V the class record at V, the first interface-table entry at
// V + 4 (the chain lists every interface the class implements, inherited ones too), the size
// word at V - 4 (negative for arrays) and the ancestor display: the ancestor at depth d, for
// d = 1 to 4, at V - 4 - 4d (the class itself when its depth is 4 or less; 0 where unused).
//
// The display and the interface chain answer the common cases with a few loads; only classes
// deeper than the display and arrays take the recursive assignability test. None of this
// allocates; catchMatches runs during exception dispatch and neither recurses nor allocates.

#include <cstdint>

class TypeCheck {
 public:
  // instanceof: false for null.
  static bool isInstance(uint32_t object, uint32_t classRecord) noexcept;

  // java/lang/Class.isAssignableFrom(target, source): a value of class source may be stored
  // where target is expected. source must not be null (Class.isAssignableFrom raises
  // NullPointerException before it gets here). An array class is assignable to
  // java/lang/Object and to array classes with assignable components, and to nothing else.
  static bool isAssignableFrom(uint32_t target, uint32_t source) noexcept;

  // Exception dispatch: whether a handler whose catch class is catchClass (0 catches
  // everything) takes an exception whose vtable is vtable. Catch classes are never
  // interfaces.
  static bool catchMatches(uint32_t vtable, uint32_t catchClass) noexcept;

  // The class of the exceptions the store check throws (kernel start sets it).
  static void setArrayStoreExceptionClass(uint32_t classRecord) noexcept;

  // The largest depth the ancestor display covers.
  static constexpr int32_t kDisplayDepth = 4;
};

// Entry points of compiled code (type_checks.S), called by BL with the compiled code's
// registers: arguments in r0-r2, result in r0, r4-r11 kept. Their failures are thrown at the
// call, as the trap stubs do: the call instruction (lr - 4) is the faulting place.
extern "C" {

// (object, class) -> 1 or 0; null gives 0.
void TypeCheck_isInstance() noexcept;
// (object, class) -> the object; null passes; otherwise a failed test throws a new
// java/lang/ClassCastException.
void TypeCheck_checkCast() noexcept;
// (array, index, value): aastore. In this order: a null array throws NullPointerException; a
// non-null value that is not an instance of the component class a new ArrayStoreException;
// an index outside 0 .. length - 1 ArrayIndexOutOfBoundsException; else the value is stored.
void TypeCheck_storeArrayElement() noexcept;

// The C forms the entries and the exception code call.
int32_t TypeCheck_isInstanceSlow(uint32_t object, uint32_t classRecord) noexcept;
int32_t TypeCheck_catchMatches(uint32_t vtable, uint32_t catchClass) noexcept;
// The class record of java/lang/ArrayStoreException, which the store check throws.
extern uint32_t TypeCheck_arrayStoreExceptionClass;

}  // extern "C"
