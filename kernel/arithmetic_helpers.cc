#include "kernel/arithmetic_helpers.h"

#include "kernel/long_math.h"
#include "kernel/soft_float.h"

namespace {

// The address of a routine; written as a cast in each initialiser, the tables stay link-time
// constants instead of being filled by a static constructor.
using Entry = const void*;

}  // namespace

using namespace ArithmeticHelpers;

extern "C" {

const void* ArithmeticHelpers_longTable[kLongEntryCount] = {
    Entry(LongMath_lxor), Entry(LongMath_ladd), Entry(LongMath_lsub),  Entry(LongMath_lmul),
    Entry(LongMath_ldiv), Entry(LongMath_lrem), Entry(LongMath_land),  Entry(LongMath_lor),
    Entry(LongMath_lneg), Entry(LongMath_lushr), Entry(LongMath_lshl), Entry(LongMath_lshr),
    Entry(LongMath_lcmp),
    nullptr,  // athrow, bound at kernel start
    nullptr,  // monitorenter
    nullptr,  // monitorexit
    nullptr,  // the OutOfMemoryError class record
};

const void* const ArithmeticHelpers_doubleTable[kDoubleEntryCount] = {
    Entry(SoftFloat_dcmpg), Entry(SoftFloat_dadd), Entry(SoftFloat_dsub), Entry(SoftFloat_dmul),
    Entry(SoftFloat_ddiv),  Entry(SoftFloat_drem), Entry(SoftFloat_dneg), Entry(SoftFloat_i2d),
    Entry(SoftFloat_l2d),   Entry(SoftFloat_f2d),  Entry(SoftFloat_d2i),  Entry(SoftFloat_d2l),
    Entry(SoftFloat_d2f),   Entry(SoftFloat_dcmpl),
};

const void* const ArithmeticHelpers_floatTable[kFloatEntryCount] = {
    Entry(SoftFloat_fcmpg), Entry(SoftFloat_fadd), Entry(SoftFloat_fsub), Entry(SoftFloat_fmul),
    Entry(SoftFloat_fdiv),  Entry(SoftFloat_frem), Entry(SoftFloat_fneg), Entry(SoftFloat_i2f),
    Entry(SoftFloat_l2f),   Entry(SoftFloat_f2i),  Entry(SoftFloat_f2l),  Entry(SoftFloat_fcmpl),
};

}  // extern "C"

void ArithmeticHelpers::bindKernelEntries(const void* athrow, const void* monitorEnter, const void* monitorExit,
                                          const void* outOfMemoryErrorClass) noexcept {
  ArithmeticHelpers_longTable[kAthrow] = athrow;
  ArithmeticHelpers_longTable[kMonitorEnter] = monitorEnter;
  ArithmeticHelpers_longTable[kMonitorExit] = monitorExit;
  ArithmeticHelpers_longTable[kOutOfMemoryErrorClass] = outOfMemoryErrorClass;
}
