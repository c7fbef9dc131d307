/*
 * Runs managed code from C++ and keeps only the low result word.
 */
#include "kernel/kernel_call.h"

#include "kernel/native_call.h"

uint32_t Kernel::callCode(uint32_t code, uint32_t argument) noexcept {
  return NativeCall::callManaged(code, {argument}).low;
}
