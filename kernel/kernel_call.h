#pragma once

// The Kernel routines that compiled code calls for calls it cannot make itself: a call of a code
// address (static initialisers, the constructor that java/lang/Class.newInstance chose, the
// application manager's entry) and the lookup of an interface method.

#include <cstdint>

extern "C" {

// Kernel.callCode: calls the compiled code at code with argument as its only argument and returns
// its result. A tail call: the callee's frame looks called from the caller of Kernel_callCode.
uint32_t Kernel_callCode(uint32_t code, uint32_t argument) noexcept;

// The interface-call stub: receiver in r0, the interface's class record in ip. Answers in ip the
// interface-table entry of the receiver's class for that interface (the method of interface slot
// k is at [ip, #8 + 4k]); keeps r0-r3. A class without the interface raises java/lang/Error at the
// call.
void Kernel_lookupInterfaceMethod() noexcept;

}  // extern "C"

namespace Kernel {

// Kernel.callCode from C++: through NativeCall::callManaged, so an exception that escapes the
// code is left pending and the result is 0.
uint32_t callCode(uint32_t code, uint32_t argument) noexcept;

}  // namespace Kernel
