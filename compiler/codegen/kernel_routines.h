#pragma once

// The kernel routines and data that compiled code reaches, and the addresses the compiler
// branches to. Compiled code calls them by BL (through a veneer when they lie out of a
// branch's reach); their register conventions are those of compiled code, not of C, so only
// their addresses are taken here. The kernel provides the symbols; a program that compiles
// code links against them (linkedKernelRoutines), while tests give addresses of their own.

#include <cstdint>

#include "kernel/arithmetic_helpers.h"
#include "kernel/int_math.h"

extern "C" {

// Traps, entered by BL<cond> right after the check; they never return.
void Throw_nullPointer() noexcept;             // BLEQ after CMP reg, #0
void Throw_arrayIndex() noexcept;              // BLLS or BLLE after the length compare
void Throw_stackOverflow() noexcept;           // BLHI after CMP sl, sp
void Throw_stackOverflowFromFrame() noexcept;  // BLHI after CMP sl, r0 (r0: the new sp)
// Three trap entries 20 bytes apart: java/lang/Error, ClassCastException,
// NoClassDefFoundError; callable with any arguments.
void Throw_stubErrorClassCastNoClassDef() noexcept;
// athrow: the throwable in r0.
void Throw_athrow(uint32_t throwable) noexcept;

// Allocation (the new object in r0).
uint32_t Heap_newObject(uint32_t classRecord) noexcept;
uint32_t Heap_newArray(int32_t length, uint32_t arrayClass) noexcept;
uint32_t Heap_newArrayOfArrays(int32_t count, uint32_t firstSubArray, uint32_t outerClass) noexcept;

// Type tests.
void TypeCheck_checkCast() noexcept;          // (object, class) -> object
void TypeCheck_isInstance() noexcept;         // (object, class) -> 0 or 1
void TypeCheck_storeArrayElement() noexcept;  // (array, index, value): aastore

// Monitors of monitorenter, monitorexit and synchronized methods: (object).
void ObjectLock_monitorEnter() noexcept;
void ObjectLock_monitorExit() noexcept;

// Interface dispatch: receiver in r0, interface class record in ip; answers in ip the
// receiver's interface-table entry; keeps r0-r3.
void Kernel_lookupInterfaceMethod() noexcept;

// Before every call of a native method, after the argument registers are loaded; keeps r0-r3.
void NativeCall_enterNative() noexcept;

// Pre-emption: called by BLNE when the flag word is not 0; keeps r0-r3 and r4-r11.
void ThreadScheduler_yieldOnTick() noexcept;
// The word the tick sets non-zero.
extern uint32_t ThreadScheduler_preemptionFlag;

// Entered by B from the entry stub of a static initialiser with the class record in r0;
// initialises the class once and runs the initialiser's body.
void ClassRuntime_initializeClass(uint32_t classRecord) noexcept;

}  // extern "C"

namespace compiler {

// The NoClassDefFoundError entry lies this far after the Error entry of the trap stubs.
inline constexpr uint32_t kNoClassDefFoundStubOffset = 40;

// Addresses of everything compiled code calls or reads, by the routine's name.
struct KernelRoutines {
  uint32_t nullPointer = 0;
  uint32_t arrayIndex = 0;
  uint32_t stackOverflow = 0;
  uint32_t stackOverflowFromFrame = 0;
  uint32_t errorStub = 0;  // Throw_stubErrorClassCastNoClassDef; the NoClassDefFoundError entry
                           // lies kNoClassDefFoundStubOffset bytes after it
  uint32_t athrow = 0;
  uint32_t newObject = 0;
  uint32_t newArray = 0;
  uint32_t newArrayOfArrays = 0;
  uint32_t checkCast = 0;
  uint32_t isInstance = 0;
  uint32_t storeArrayElement = 0;
  uint32_t monitorEnter = 0;
  uint32_t monitorExit = 0;
  uint32_t lookupInterfaceMethod = 0;
  uint32_t enterNative = 0;
  uint32_t yieldOnTick = 0;
  uint32_t preemptionFlag = 0;  // a data address
  uint32_t initializeClass = 0;

  // Integer division, and the long and floating-point helpers by their table index.
  uint32_t idiv = 0;
  uint32_t irem = 0;
  uint32_t longHelpers[ArithmeticHelpers::kLongEntryCount] = {};
  uint32_t doubleHelpers[ArithmeticHelpers::kDoubleEntryCount] = {};
  uint32_t floatHelpers[ArithmeticHelpers::kFloatEntryCount] = {};

  uint32_t noClassDefStub() const { return errorStub + kNoClassDefFoundStubOffset; }
};

// The arithmetic routines of the kernel's helper tables and integer division; the other
// addresses are left 0.
KernelRoutines arithmeticRoutines() noexcept;

// Every address from the kernel's symbols (links against all of them).
KernelRoutines linkedKernelRoutines() noexcept;

}  // namespace compiler
