#pragma once

#include <cstdint>

// Software floating point for compiled code: IEEE 754 single and double precision with exactly
// the results of the Java bytecodes (round to nearest, ties to even; subnormal numbers; signed
// zeros and infinities; no exceptions or status flags).
//
// Values are raw bit patterns in integer registers. Register use is fixed because compiled code
// and the on-device compiler depend on it, and it is the C calling convention of the target: the
// first operand in r0:r1 (double, long, low word first) or r0 (float, int), the second in r2:r3
// (double) or r1 (float); results in r0:r1 (double, long) or r0 (float, int). No routine
// allocates, throws or switches a thread, and all keep r4-r11.
//
// NaN results: multiply, divide and remainder give the canonical NaN for any NaN operand. Add and
// subtract give a NaN operand back unchanged when the other operand is finite (subtract: the
// second operand with its sign flipped). When both operands are infinite or NaN and not the same
// infinity, the double routines give the canonical NaN; the float routines give the first
// operand when it is a NaN, else the second when it is a NaN, else the canonical NaN.
namespace SoftFloat {

inline constexpr uint64_t kCanonicalDoubleNaN = 0x7ff8000000000000;
inline constexpr uint32_t kCanonicalFloatNaN = 0x7fc00000;

}  // namespace SoftFloat

extern "C" {

uint64_t SoftFloat_dadd(uint64_t a, uint64_t b) noexcept;
uint64_t SoftFloat_dsub(uint64_t a, uint64_t b) noexcept;  // a + (-b)
uint64_t SoftFloat_dmul(uint64_t a, uint64_t b) noexcept;
uint64_t SoftFloat_ddiv(uint64_t a, uint64_t b) noexcept;
// a - b * q with q = a / b truncated to an integer, exact; the sign of a.
uint64_t SoftFloat_drem(uint64_t a, uint64_t b) noexcept;
uint64_t SoftFloat_dneg(uint64_t a) noexcept;  // the sign bit flipped, also for zeros and NaNs

uint32_t SoftFloat_fadd(uint32_t a, uint32_t b) noexcept;
uint32_t SoftFloat_fsub(uint32_t a, uint32_t b) noexcept;  // a + (-b)
uint32_t SoftFloat_fmul(uint32_t a, uint32_t b) noexcept;
uint32_t SoftFloat_fdiv(uint32_t a, uint32_t b) noexcept;
uint32_t SoftFloat_frem(uint32_t a, uint32_t b) noexcept;
uint32_t SoftFloat_fneg(uint32_t a) noexcept;

// Compares: 1 when a > b, 0 when equal (+0 equals -0), -1 when a < b; a NaN operand gives 1 for
// the g forms and -1 for the l forms.
int32_t SoftFloat_dcmpg(uint64_t a, uint64_t b) noexcept;
int32_t SoftFloat_dcmpl(uint64_t a, uint64_t b) noexcept;
int32_t SoftFloat_fcmpg(uint32_t a, uint32_t b) noexcept;
int32_t SoftFloat_fcmpl(uint32_t a, uint32_t b) noexcept;

// Integer to floating point, rounded to nearest with ties to even (i2d is exact); 0 gives +0.
uint64_t SoftFloat_i2d(int32_t a) noexcept;
uint64_t SoftFloat_l2d(int64_t a) noexcept;
uint32_t SoftFloat_i2f(int32_t a) noexcept;
uint32_t SoftFloat_l2f(int64_t a) noexcept;

// f2d widens exactly; a NaN becomes the canonical double NaN with the float's sign.
uint64_t SoftFloat_f2d(uint32_t a) noexcept;
// d2f rounds to nearest, ties to even, overflowing to infinity and underflowing to subnormals or
// a signed zero; a NaN becomes the canonical float NaN with the double's sign.
uint32_t SoftFloat_d2f(uint64_t a) noexcept;

// Floating point to integer, truncated towards zero: NaN gives 0, values beyond the range give
// the largest or smallest value of the type.
int32_t SoftFloat_d2i(uint64_t a) noexcept;
int64_t SoftFloat_d2l(uint64_t a) noexcept;
int32_t SoftFloat_f2i(uint32_t a) noexcept;
int64_t SoftFloat_f2l(uint32_t a) noexcept;

}  // extern "C"
