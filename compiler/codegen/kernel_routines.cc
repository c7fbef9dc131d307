/*
 * Builds a KernelRoutines that holds only the addresses of integer division and of every entry in
 * the kernel's long, double and float helper tables, each narrowed to a 32-bit word. All other
 * fields keep their 0 defaults. linkedKernelRoutines starts from this result.
 */
#include "compiler/codegen/kernel_routines.h"

namespace compiler {

namespace {

uint32_t addressOf(const void* entry) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry));
}

}  // namespace

KernelRoutines arithmeticRoutines() noexcept {
  KernelRoutines routines;
  routines.idiv = addressOf(reinterpret_cast<const void*>(&IntMath_idiv));
  routines.irem = addressOf(reinterpret_cast<const void*>(&IntMath_irem));
  for (uint32_t i = 0; i < ArithmeticHelpers::kLongEntryCount; i++) {
    routines.longHelpers[i] = addressOf(ArithmeticHelpers_longTable[i]);
  }
  for (uint32_t i = 0; i < ArithmeticHelpers::kDoubleEntryCount; i++) {
    routines.doubleHelpers[i] = addressOf(ArithmeticHelpers_doubleTable[i]);
  }
  for (uint32_t i = 0; i < ArithmeticHelpers::kFloatEntryCount; i++) {
    routines.floatHelpers[i] = addressOf(ArithmeticHelpers_floatTable[i]);
  }
  return routines;
}

}  // namespace compiler
