// The kernel's side of compiler/codegen/kernel_routines.h: this file takes the address of every
// routine and word that header declares, so kernel_test links only while the kernel defines all
// of them.
#include "compiler/codegen/kernel_routines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "kernel/exceptions.h"

namespace {

// The compiler reaches the NoClassDefFoundError trap from the first of the three stubs.
static_assert(compiler::kNoClassDefFoundStubOffset == 2 * kThrowStubSpacing);

template <typename T>
uintptr_t addressOf(T* routineOrWord) {
  return reinterpret_cast<uintptr_t>(routineOrWord);
}

TEST(KernelRoutinesTest, EveryRoutineCompiledCodeReachesIsDefinedAtAnAddressOfItsOwn) {
  struct Case {
    const char* name;
    uintptr_t address;
  };
  const Case cases[] = {
      {"Throw_nullPointer", addressOf(&Throw_nullPointer)},
      {"Throw_arrayIndex", addressOf(&Throw_arrayIndex)},
      {"Throw_stackOverflow", addressOf(&Throw_stackOverflow)},
      {"Throw_stackOverflowFromFrame", addressOf(&Throw_stackOverflowFromFrame)},
      {"Throw_stubErrorClassCastNoClassDef", addressOf(&Throw_stubErrorClassCastNoClassDef)},
      {"Throw_athrow", addressOf(&Throw_athrow)},
      {"Heap_newObject", addressOf(&Heap_newObject)},
      {"Heap_newArray", addressOf(&Heap_newArray)},
      {"Heap_newArrayOfArrays", addressOf(&Heap_newArrayOfArrays)},
      {"TypeCheck_checkCast", addressOf(&TypeCheck_checkCast)},
      {"TypeCheck_isInstance", addressOf(&TypeCheck_isInstance)},
      {"TypeCheck_storeArrayElement", addressOf(&TypeCheck_storeArrayElement)},
      {"ObjectLock_monitorEnter", addressOf(&ObjectLock_monitorEnter)},
      {"ObjectLock_monitorExit", addressOf(&ObjectLock_monitorExit)},
      {"Kernel_lookupInterfaceMethod", addressOf(&Kernel_lookupInterfaceMethod)},
      {"NativeCall_enterNative", addressOf(&NativeCall_enterNative)},
      {"ThreadScheduler_yieldOnTick", addressOf(&ThreadScheduler_yieldOnTick)},
      {"ThreadScheduler_preemptionFlag", addressOf(&ThreadScheduler_preemptionFlag)},
      {"ClassRuntime_initializeClass", addressOf(&ClassRuntime_initializeClass)},
      {"IntMath_idiv", addressOf(&IntMath_idiv)},
      {"IntMath_irem", addressOf(&IntMath_irem)},
  };
  std::set<uintptr_t> seen;
  for (const Case& c : cases) {
    EXPECT_NE(c.address, 0u) << c.name;
    EXPECT_TRUE(seen.insert(c.address).second) << c.name << " shares its address with another routine";
  }

  // The helper tables the compiler indexes hold a routine in every entry (the long table's
  // kernel entries from kAthrow on are bound at kernel start).
  for (uint32_t i = 0; i < ArithmeticHelpers::kAthrow; ++i) EXPECT_NE(ArithmeticHelpers_longTable[i], nullptr) << i;
  for (uint32_t i = 0; i < ArithmeticHelpers::kDoubleEntryCount; ++i) EXPECT_NE(ArithmeticHelpers_doubleTable[i], nullptr) << i;
  for (uint32_t i = 0; i < ArithmeticHelpers::kFloatEntryCount; ++i) EXPECT_NE(ArithmeticHelpers_floatTable[i], nullptr) << i;
}

}  // namespace
