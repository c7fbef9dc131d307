#pragma once

#include <cstdint>

// The long operations of the bytecode for compiled code (the processor has no 64-bit arithmetic
// beyond a 32 x 32 -> 64 multiply).
//
// Register use is fixed because compiled code and the on-device compiler depend on it, and it is
// the C calling convention of the target: a long travels in a register pair, low word in the
// lower register; the first operand is r0:r1, the second r2:r3, a shift count a plain int in r2;
// a long result comes back in r0:r1, an int result in r0. Every routine keeps r4-r11, allocates
// nothing and switches no thread. Results wrap modulo 2^64.
extern "C" {

int64_t LongMath_ladd(int64_t a, int64_t b) noexcept;
int64_t LongMath_lsub(int64_t a, int64_t b) noexcept;

// The low 64 bits of a * b.
int64_t LongMath_lmul(int64_t a, int64_t b) noexcept;

// a / b truncated towards zero; the most negative long divided by -1 is the most negative long.
// A zero divisor throws java/lang/ArithmeticException at the call (Throw_throwKindAt, kind 1).
int64_t LongMath_ldiv(int64_t a, int64_t b) noexcept;

// a - (a / b) * b, with the sign of the dividend. A zero divisor throws like LongMath_ldiv.
int64_t LongMath_lrem(int64_t a, int64_t b) noexcept;

int64_t LongMath_lneg(int64_t a) noexcept;
int64_t LongMath_land(int64_t a, int64_t b) noexcept;
int64_t LongMath_lor(int64_t a, int64_t b) noexcept;
int64_t LongMath_lxor(int64_t a, int64_t b) noexcept;

// Shifts by count & 63: left, arithmetic right, logical right.
int64_t LongMath_lshl(int64_t a, int32_t count) noexcept;
int64_t LongMath_lshr(int64_t a, int32_t count) noexcept;
int64_t LongMath_lushr(int64_t a, int32_t count) noexcept;

// 1 when a > b, 0 when equal, -1 when a < b.
int32_t LongMath_lcmp(int64_t a, int64_t b) noexcept;

// The unsigned quotient of dividend / divisor, or the remainder when wantRemainder is not 0;
// the divisor must not be 0. The core of ldiv and lrem, exact for all unsigned operands.
uint64_t LongMath_udivmod64(uint64_t dividend, uint64_t divisor, int32_t wantRemainder) noexcept;

}  // extern "C"
