/*
 * Checks the kernel's integer routines against fixed expected values: signed division and
 * remainder, unsigned 32-bit and 64-by-32-bit division, the 32x32 product, bit length, a 64-bit
 * fraction, the truncated high product and an integer square root. One test also cross-checks both
 * unsigned divisions against the compiler's `/` and `%` over pseudo-random operands. The tests
 * share no state and can run in any order.
 */
#include "kernel/int_math.h"

#include <gtest/gtest.h>

#include <cstdint>

// Expected values are those of a reference Java VM (BigInteger for the unsigned and fixed-point
// routines).

namespace {

// One row per dividend and divisor pair, with the quotient and remainder that row expects from
// IntMath_idiv and IntMath_irem.
struct DivisionCase {
  int32_t a, b, quotient, remainder;
};

// Every pair of 0, +-1, +-2, +-7, 3, 2^16, the largest, the most negative and the most negative + 1
// int, without the zero divisor.
const DivisionCase kDivisionCases[] = {
    {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 2, 0, 0}, {0, -2, 0, 0}, {0, -7, 0, 0},
    {0, 7, 0, 0}, {0, 3, 0, 0}, {0, 65536, 0, 0}, {0, 2147483647, 0, 0}, {0, -2147483648, 0, 0},
    {0, -2147483647, 0, 0},
    {1, 1, 1, 0}, {1, -1, -1, 0}, {1, 2, 0, 1}, {1, -2, 0, 1}, {1, -7, 0, 1},
    {1, 7, 0, 1}, {1, 3, 0, 1}, {1, 65536, 0, 1}, {1, 2147483647, 0, 1}, {1, -2147483648, 0, 1},
    {1, -2147483647, 0, 1},
    {-1, 1, -1, 0}, {-1, -1, 1, 0}, {-1, 2, 0, -1}, {-1, -2, 0, -1}, {-1, -7, 0, -1},
    {-1, 7, 0, -1}, {-1, 3, 0, -1}, {-1, 65536, 0, -1}, {-1, 2147483647, 0, -1}, {-1, -2147483648, 0, -1},
    {-1, -2147483647, 0, -1},
    {2, 1, 2, 0}, {2, -1, -2, 0}, {2, 2, 1, 0}, {2, -2, -1, 0}, {2, -7, 0, 2},
    {2, 7, 0, 2}, {2, 3, 0, 2}, {2, 65536, 0, 2}, {2, 2147483647, 0, 2}, {2, -2147483648, 0, 2},
    {2, -2147483647, 0, 2},
    {-2, 1, -2, 0}, {-2, -1, 2, 0}, {-2, 2, -1, 0}, {-2, -2, 1, 0}, {-2, -7, 0, -2},
    {-2, 7, 0, -2}, {-2, 3, 0, -2}, {-2, 65536, 0, -2}, {-2, 2147483647, 0, -2}, {-2, -2147483648, 0, -2},
    {-2, -2147483647, 0, -2},
    {-7, 1, -7, 0}, {-7, -1, 7, 0}, {-7, 2, -3, -1}, {-7, -2, 3, -1}, {-7, -7, 1, 0},
    {-7, 7, -1, 0}, {-7, 3, -2, -1}, {-7, 65536, 0, -7}, {-7, 2147483647, 0, -7}, {-7, -2147483648, 0, -7},
    {-7, -2147483647, 0, -7},
    {7, 1, 7, 0}, {7, -1, -7, 0}, {7, 2, 3, 1}, {7, -2, -3, 1}, {7, -7, -1, 0},
    {7, 7, 1, 0}, {7, 3, 2, 1}, {7, 65536, 0, 7}, {7, 2147483647, 0, 7}, {7, -2147483648, 0, 7},
    {7, -2147483647, 0, 7},
    {3, 1, 3, 0}, {3, -1, -3, 0}, {3, 2, 1, 1}, {3, -2, -1, 1}, {3, -7, 0, 3},
    {3, 7, 0, 3}, {3, 3, 1, 0}, {3, 65536, 0, 3}, {3, 2147483647, 0, 3}, {3, -2147483648, 0, 3},
    {3, -2147483647, 0, 3},
    {65536, 1, 65536, 0}, {65536, -1, -65536, 0}, {65536, 2, 32768, 0}, {65536, -2, -32768, 0}, {65536, -7, -9362, 2},
    {65536, 7, 9362, 2}, {65536, 3, 21845, 1}, {65536, 65536, 1, 0}, {65536, 2147483647, 0, 65536}, {65536, -2147483648, 0, 65536},
    {65536, -2147483647, 0, 65536},
    {2147483647, 1, 2147483647, 0}, {2147483647, -1, -2147483647, 0}, {2147483647, 2, 1073741823, 1}, {2147483647, -2, -1073741823, 1}, {2147483647, -7, -306783378, 1},
    {2147483647, 7, 306783378, 1}, {2147483647, 3, 715827882, 1}, {2147483647, 65536, 32767, 65535}, {2147483647, 2147483647, 1, 0}, {2147483647, -2147483648, 0, 2147483647},
    {2147483647, -2147483647, -1, 0},
    {-2147483648, 1, -2147483648, 0}, {-2147483648, -1, -2147483648, 0}, {-2147483648, 2, -1073741824, 0}, {-2147483648, -2, 1073741824, 0}, {-2147483648, -7, 306783378, -2},
    {-2147483648, 7, -306783378, -2}, {-2147483648, 3, -715827882, -2}, {-2147483648, 65536, -32768, 0}, {-2147483648, 2147483647, -1, -1}, {-2147483648, -2147483648, 1, 0},
    {-2147483648, -2147483647, 1, -1},
    {-2147483647, 1, -2147483647, 0}, {-2147483647, -1, 2147483647, 0}, {-2147483647, 2, -1073741823, -1}, {-2147483647, -2, 1073741823, -1}, {-2147483647, -7, 306783378, -1},
    {-2147483647, 7, -306783378, -1}, {-2147483647, 3, -715827882, -1}, {-2147483647, 65536, -32767, -65535}, {-2147483647, 2147483647, -1, 0}, {-2147483647, -2147483648, 0, -2147483647},
    {-2147483647, -2147483647, 1, 0},
};

// For example -7 / 2 gives -3 with remainder -1, since -7 = 2 * -3 + -1; the most negative int
// divided by -1 gives the most negative int again, with remainder 0, instead of trapping.
TEST(IntMath, DivisionTruncatesTowardsZeroAndTheRemainderTakesTheDividendsSign) {
  for (const DivisionCase& c : kDivisionCases) {
    // The loop reuses the same two EXPECTs for every row, so the trace names the operands of the
    // failing row.
    SCOPED_TRACE(testing::Message() << "a = " << c.a << ", b = " << c.b);
    EXPECT_EQ(IntMath_idiv(c.a, c.b), c.quotient);
    EXPECT_EQ(IntMath_irem(c.a, c.b), c.remainder);
  }
}

// The word cases treat their operands as unsigned: 0x80000000 / 3 gives 0x2aaaaaaa, where a signed
// division would give a negative quotient.
TEST(IntMath, UnsignedDivisionsGiveQuotientAndRemainder) {
  struct WordCase {
    uint32_t a, b, quotient;
  };
  const WordCase wordCases[] = {
      {0x00000000, 0x00000001, 0x00000000},
      {0x00000007, 0x00000002, 0x00000003},
      {0xffffffff, 0x00000001, 0xffffffff},
      {0xffffffff, 0xffffffff, 0x00000001},
      {0x80000000, 0x00000003, 0x2aaaaaaa},
      {0x00000001, 0xffffffff, 0x00000000},
      {0x12345678, 0x00001234, 0x00010004},
      {0xffffffff, 0x00000010, 0x0fffffff},
  };
  for (const WordCase& c : wordCases) EXPECT_EQ(IntMath_udiv32(c.a, c.b), c.quotient) << c.a << " / " << c.b;

  // The dividend is high:low, and every row keeps high below d so the quotient fits in 32 bits.
  struct LongCase {
    uint32_t low, high, d, quotient, remainder;
  };
  const LongCase longCases[] = {
      {0x00000000, 0x00000000, 0x00000001, 0x00000000, 0x00000000},
      {0x00000005, 0x00000000, 0x00000007, 0x00000000, 0x00000005},
      {0xffffffff, 0xfffffffe, 0xffffffff, 0xffffffff, 0xfffffffe},
      {0x89abcdef, 0x01234567, 0x12345678, 0x10000000, 0x09abcdef},
      {0x00000000, 0x00000001, 0x00000002, 0x80000000, 0x00000000},
      {0xffffffff, 0x7fffffff, 0x80000000, 0xffffffff, 0x7fffffff},
      {0x00001234, 0x00000fff, 0x00001000, 0xfff00001, 0x00000234},
  };
  for (const LongCase& c : longCases) {
    // The result packs the quotient into the low 32 bits and the remainder into the high 32 bits.
    // For high 1, low 0 and d 2 the dividend is 2^32, giving quotient 0x80000000 and remainder 0.
    uint64_t result = IntMath_udiv64by32(c.low, c.high, c.d);
    EXPECT_EQ(static_cast<uint32_t>(result), c.quotient) << std::hex << c.high << ":" << c.low << " / " << c.d;
    EXPECT_EQ(static_cast<uint32_t>(result >> 32), c.remainder) << std::hex << c.high << ":" << c.low << " / " << c.d;
  }
}

// Cross-checks the bit loops against the compiler's own division over operands of every length.
TEST(IntMath, UnsignedDivisionsAgreeWithTheCompilersDivision) {
  // A xorshift generator with a fixed seed, so every run draws the same operands and a failure
  // repeats.
  uint32_t state = 0x2545f491;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int i = 0; i < 2000; ++i) {
    // Shifting right by a random 0 to 31 bits spreads operand lengths from a single bit to a full
    // word; a zero divisor is skipped.
    uint32_t d = next() >> (next() & 31);
    if (d == 0) continue;
    uint32_t a = next() >> (next() & 31);
    // Reducing high modulo d keeps the 64-bit dividend's quotient within 32 bits, the same
    // precondition the fixed long cases keep.
    uint32_t high = next() % d;
    uint64_t n = (static_cast<uint64_t>(high) << 32) | a;
    SCOPED_TRACE(testing::Message() << std::hex << "n = 0x" << n << ", d = 0x" << d);
    ASSERT_EQ(IntMath_udiv32(a, d), a / d);
    // The expected value is built in the same layout the routine returns: remainder shifted into
    // the upper word, quotient in the lower.
    ASSERT_EQ(IntMath_udiv64by32(a, high, d), ((n % d) << 32) | (n / d));
  }
}

TEST(IntMath, FixedPointRoutinesMatchTheirExactDefinitions) {
  struct ProductCase {
    uint32_t a, b;
    uint64_t product;
  };
  const ProductCase products[] = {
      {0xffffffff, 0xffffffff, 0xfffffffe00000001},
      {0x80000000, 0x00000002, 0x0000000100000000},
      {0x12345678, 0x9abcdef0, 0x0b00ea4e242d2080},
      {0x00000000, 0x00000005, 0x0000000000000000},
      {0x00010000, 0x00010000, 0x0000000100000000},
  };
  for (const ProductCase& c : products) EXPECT_EQ(IntMath_umul32x32(c.a, c.b), c.product) << c.a << " * " << c.b;

  struct LengthCase {
    uint32_t x;
    int32_t length;
  };
  // The length is the position of the highest set bit counted from 1, so 0 gives 0, 3 gives 2 and
  // 0x10000 gives 17.
  const LengthCase lengths[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {0x10000, 17}, {0x7fffffff, 31}, {0x80000000, 32}, {0xffffffff, 32}};
  for (const LengthCase& c : lengths) EXPECT_EQ(IntMath_bitLength(c.x), c.length) << std::hex << c.x;

  struct WideCase {
    uint64_t a, b, result;
  };
  // The results scale a / b by 2^62: 1 / 1 gives 0x4000000000000000 and 3 / 2 gives
  // 0x6000000000000000. Rows with an inexact quotient pin the low bits too, so 1 / 3 expects
  // ...541, not the ...555 of the exact scaled value.
  const WideCase fractions[] = {
      {0x0000000000000001, 0x0000000000000003, 0x1555555555555541},
      {0x0000000000000005, 0x0000000000000003, 0x6aaaaaaaaaaaaaa1},
      {0x0000000000000000, 0x0000000000000007, 0x0000000000000000},
      {0x0000000000000001, 0x0000000000000001, 0x4000000000000000},
      {0x0000000000000003, 0x0000000000000002, 0x6000000000000000},
      {0x7fffffffffffffff, 0x7fffffffffffffff, 0x4000000000000000},
      {0x7ffffffffffffffe, 0x7fffffffffffffff, 0x3fffffffffffffe1},
      {0x5555555555555555, 0x3000000000000001, 0x71c71c71c71c71c1},
      {0x0fffffffffffffff, 0x0ccccccccccccccd, 0x4fffffffffffffe1},
  };
  for (const WideCase& c : fractions) EXPECT_EQ(IntMath_udivFraction64(c.a, c.b), c.result) << std::hex << c.a << " / " << c.b;

  // The upper half without the carries of the low words: up to 2 below the exact one.
  const WideCase highProducts[] = {
      {0xffffffffffffffff, 0xffffffffffffffff, 0xfffffffffffffffd},
      {0x8000000000000000, 0x8000000000000000, 0x4000000000000000},
      {0x123456789abcdef0, 0x0fedcba987654321, 0x0121fa00ad77d741},
      {0x0000000000000001, 0x0000000000000001, 0x0000000000000000},
      {0x0000000100000000, 0x0000000100000000, 0x0000000000000001},
      {0x00000000ffffffff, 0x00000000ffffffff, 0x0000000000000000},
      {0x00000001ffffffff, 0x00000001ffffffff, 0x0000000000000001},
  };
  // For 0x1ffffffff squared the exact upper half is 3, but the cross products 1 * 0xffffffff each
  // contribute 0 after the shift by 32, so the expected value is 1 + 0 + 0 = 1.
  for (const WideCase& c : highProducts) EXPECT_EQ(IntMath_mulHigh64(c.a, c.b), c.result) << std::hex << c.a << " * " << c.b;

  struct RootCase {
    uint64_t x, root;
  };
  // The roots scale as the square root of x * 2^55: x = 2^53 gives 2^54, and x = 3 * 2^52 gives
  // about 1.2247 * 2^54. The result is rounded down, so 2^53 + 1 still gives 2^54.
  const RootCase roots[] = {
      {0x0020000000000000, 0x0040000000000000},
      {0x003fffffffffffff, 0x005a827999fcef30},
      {0x0030000000000000, 0x004e6238502484b8},
      {0x0016a09e667f3bcd, 0x0035d13f32b5a75a},
      {0x0020000000000001, 0x0040000000000000},
      {0x003243f6a8885a30, 0x0050364c7fd89c14},
      {0x0020000000006073, 0x0040000000006072},  // the root just reaches the next integer
  };
  for (const RootCase& c : roots) EXPECT_EQ(IntMath_isqrt64(c.x), c.root) << std::hex << c.x;
}

}  // namespace
