#pragma once

#include <cstdint>

// 32-bit division for compiled code and the unsigned fixed-point routines of the math library.
//
// The processor has no divide instruction, so compiled code calls these leaves. Their register
// use is fixed because compiled code and the on-device compiler depend on it, and it is the C
// calling convention of the target: arguments in r0-r3 in order (a 64-bit value in a register
// pair, low word in the lower register), an int result in r0, a 64-bit result in r0:r1. Every
// routine keeps r4-r11, allocates nothing and switches no thread.
extern "C" {

// Bytecode idiv: a / b truncated towards zero; 0x80000000 / -1 is 0x80000000. A zero divisor
// throws java/lang/ArithmeticException at the call (see Throw_throwKindAt below).
int32_t IntMath_idiv(int32_t a, int32_t b) noexcept;

// Bytecode irem: a - (a / b) * b, with the sign of the dividend; 0x80000000 % -1 is 0. A zero
// divisor throws like IntMath_idiv.
int32_t IntMath_irem(int32_t a, int32_t b) noexcept;

// Unsigned quotient a / b; b must not be 0.
uint32_t IntMath_udiv32(uint32_t a, uint32_t b) noexcept;

// Divides the unsigned 64-bit value high:low by d, which must be above high: the 32-bit quotient
// comes back in r0 (the low word of the result) and the remainder in r1 (the high word).
uint64_t IntMath_udiv64by32(uint32_t low, uint32_t high, uint32_t d) noexcept;

// The unsigned 64-bit product a * b.
uint64_t IntMath_umul32x32(uint32_t a, uint32_t b) noexcept;

// The number of significant bits of x taken as unsigned: 0 for 0, 32 when bit 31 is set.
int32_t IntMath_bitLength(uint32_t x) noexcept;

// For a < 2b and b < 2^63: floor(a * 2^57 / b) << 5, with bit 0 set when the division leaves a
// remainder (a sticky bit). This is a / b as a fraction with 62 fraction bits.
uint64_t IntMath_udivFraction64(uint64_t a, uint64_t b) noexcept;

// a_hi * b_hi + high32(a_hi * b_lo) + high32(a_lo * b_hi), modulo 2^64: the upper half of the
// 128-bit product without the low partial product and the carries out of the low words, so it
// may lie up to 2 below the exact upper half.
uint64_t IntMath_mulHigh64(uint64_t a, uint64_t b) noexcept;

// 2 * floor(sqrt(x * 2^53)). The math library passes x in [2^53, 2^54), where this is the square
// root with 54 significant bits scaled by 2; the result is exact for every x.
uint64_t IntMath_isqrt64(uint64_t x) noexcept;

// The thrower of the exception code (exceptions.S): raises an exception of the given kind as if
// thrown by the instruction at codeAddress in the frame framePointer. The division routines
// enter it by a branch (kind 1, java/lang/ArithmeticException; the dividing method's call
// instruction; its frame pointer r11), so it never returns into them.
void Throw_throwKindAt(int32_t kind, uint32_t codeAddress, uint32_t framePointer) noexcept;

}  // extern "C"
