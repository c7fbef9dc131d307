#pragma once

#include <cstdint>

// The tables of entry addresses through which code compiled on the device calls the arithmetic
// routines (LongMath, SoftFloat) and a few kernel entries. The order of each table is fixed: the
// compiler addresses an entry by its index.
namespace ArithmeticHelpers {

enum LongEntry : uint32_t {
  kLxor,
  kLadd,
  kLsub,
  kLmul,
  kLdiv,
  kLrem,
  kLand,
  kLor,
  kLneg,
  kLushr,
  kLshl,
  kLshr,
  kLcmp,
  kAthrow,
  kMonitorEnter,
  kMonitorExit,
  kOutOfMemoryErrorClass,  // the java/lang/OutOfMemoryError class record, not code
  kLongEntryCount,
};

enum DoubleEntry : uint32_t {
  kDcmpg,
  kDadd,
  kDsub,
  kDmul,
  kDdiv,
  kDrem,
  kDneg,
  kI2d,
  kL2d,
  kF2d,
  kD2i,
  kD2l,
  kD2f,
  kDcmpl,
  kDoubleEntryCount,
};

enum FloatEntry : uint32_t {
  kFcmpg,
  kFadd,
  kFsub,
  kFmul,
  kFdiv,
  kFrem,
  kFneg,
  kI2f,
  kL2f,
  kF2i,
  kF2l,
  kFcmpl,
  kFloatEntryCount,
};

// Fills the entries that belong to other parts of the kernel: the athrow, monitorenter and
// monitorexit routines and the OutOfMemoryError class record. Kernel start calls it before any
// code is compiled on the device; until then those entries are null.
void bindKernelEntries(const void* athrow, const void* monitorEnter, const void* monitorExit,
                       const void* outOfMemoryErrorClass) noexcept;

}  // namespace ArithmeticHelpers

// The tables themselves: entry addresses in the order of the index enums above.
extern "C" {
extern const void* ArithmeticHelpers_longTable[ArithmeticHelpers::kLongEntryCount];
extern const void* const ArithmeticHelpers_doubleTable[ArithmeticHelpers::kDoubleEntryCount];
extern const void* const ArithmeticHelpers_floatTable[ArithmeticHelpers::kFloatEntryCount];
}
