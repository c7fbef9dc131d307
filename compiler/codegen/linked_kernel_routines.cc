// Kept apart from kernel_routines.cc: this file references every kernel routine, so only a
// program that compiles code for the kernel links it (and needs all of them).
#include "compiler/codegen/kernel_routines.h"

namespace compiler {

namespace {

// Taking any pointer type lets functions of different signatures and the preemption flag variable
// share one conversion to a 32-bit word.
template <typename T>
uint32_t addressOf(T* entry) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry));
}

}  // namespace

KernelRoutines linkedKernelRoutines() noexcept {
  // The division and helper-table addresses come from arithmeticRoutines; the rest are filled
  // below.
  KernelRoutines routines = arithmeticRoutines();
  // Each line references a kernel symbol, so linking this function needs all of them.
  routines.nullPointer = addressOf(&Throw_nullPointer);
  routines.arrayIndex = addressOf(&Throw_arrayIndex);
  routines.stackOverflow = addressOf(&Throw_stackOverflow);
  routines.stackOverflowFromFrame = addressOf(&Throw_stackOverflowFromFrame);
  // Only the first trap entry is stored; noClassDefStub adds kNoClassDefFoundStubOffset to it.
  routines.errorStub = addressOf(&Throw_stubErrorClassCastNoClassDef);
  routines.athrow = addressOf(&Throw_athrow);
  routines.newObject = addressOf(&Heap_newObject);
  routines.newArray = addressOf(&Heap_newArray);
  routines.newArrayOfArrays = addressOf(&Heap_newArrayOfArrays);
  routines.checkCast = addressOf(&TypeCheck_checkCast);
  routines.isInstance = addressOf(&TypeCheck_isInstance);
  routines.storeArrayElement = addressOf(&TypeCheck_storeArrayElement);
  routines.monitorEnter = addressOf(&ObjectLock_monitorEnter);
  routines.monitorExit = addressOf(&ObjectLock_monitorExit);
  routines.lookupInterfaceMethod = addressOf(&Kernel_lookupInterfaceMethod);
  routines.enterNative = addressOf(&NativeCall_enterNative);
  routines.yieldOnTick = addressOf(&ThreadScheduler_yieldOnTick);
  // This is the address of the flag word itself, which compiled code reads; it is not a routine.
  routines.preemptionFlag = addressOf(&ThreadScheduler_preemptionFlag);
  routines.initializeClass = addressOf(&ClassRuntime_initializeClass);
  return routines;
}

}  // namespace compiler
