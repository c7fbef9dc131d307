#include "kernel/int_math.h"

// IntMath_idiv and IntMath_irem are entered in int_math.S, which tests the divisor for zero with
// the caller's registers untouched and then branches to the cores below.
extern "C" int32_t IntMath_idivNonZero(int32_t a, int32_t b) noexcept;
extern "C" int32_t IntMath_iremNonZero(int32_t a, int32_t b) noexcept;

namespace {

struct WordDivision {
  uint32_t quotient;
  uint32_t remainder;
};

// Shift-and-subtract division of unsigned words. The divisor is first aligned under the top bit
// of the dividend, so the loop runs only over the bits the quotient can have.
WordDivision divideWords(uint32_t a, uint32_t b) {
  if (a < b) return {0, a};
  int shift = __builtin_clz(b) - __builtin_clz(a);
  uint32_t d = b << shift;
  uint32_t q = 0;
  for (int i = shift; i >= 0; --i) {
    q <<= 1;
    if (a >= d) {
      a -= d;
      q |= 1;
    }
    d >>= 1;
  }
  return {q, a};
}

// The magnitude of a as unsigned: 0x80000000 stays 0x80000000, which is 2^31.
uint32_t magnitude(int32_t a) { return a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a); }

}  // namespace

extern "C" int32_t IntMath_idivNonZero(int32_t a, int32_t b) noexcept {
  uint32_t q = divideWords(magnitude(a), magnitude(b)).quotient;
  return static_cast<int32_t>((a < 0) != (b < 0) ? 0u - q : q);
}

extern "C" int32_t IntMath_iremNonZero(int32_t a, int32_t b) noexcept {
  uint32_t r = divideWords(magnitude(a), magnitude(b)).remainder;
  return static_cast<int32_t>(a < 0 ? 0u - r : r);
}

extern "C" uint32_t IntMath_udiv32(uint32_t a, uint32_t b) noexcept { return divideWords(a, b).quotient; }

extern "C" uint64_t IntMath_udiv64by32(uint32_t low, uint32_t high, uint32_t d) noexcept {
  uint32_t q;
  uint32_t r;
  if (high == 0) {
    WordDivision division = divideWords(low, d);
    q = division.quotient;
    r = division.remainder;
  } else {
    // Long division one bit at a time; the partial remainder stays below d, and the bit shifted
    // out of it (carry) means the shifted value is at least 2^32 and so above d.
    q = 0;
    r = high;
    for (int i = 0; i < 32; ++i) {
      uint32_t carry = r >> 31;
      r = (r << 1) | (low >> 31);
      low <<= 1;
      q <<= 1;
      if (carry != 0 || r >= d) {
        r -= d;
        q |= 1;
      }
    }
  }
  return (static_cast<uint64_t>(r) << 32) | q;
}

extern "C" uint64_t IntMath_umul32x32(uint32_t a, uint32_t b) noexcept { return static_cast<uint64_t>(a) * b; }

extern "C" int32_t IntMath_bitLength(uint32_t x) noexcept { return x == 0 ? 0 : 32 - __builtin_clz(x); }

extern "C" uint64_t IntMath_udivFraction64(uint64_t a, uint64_t b) noexcept {
  // a < 2b, so the integer part of a / b is 0 or 1 and the remainder then stays below b < 2^63:
  // doubling it never overflows.
  uint64_t q = 0;
  uint64_t r = a;
  if (r >= b) {
    r -= b;
    q = 1;
  }
  for (int i = 0; i < 57; ++i) {
    r <<= 1;
    q <<= 1;
    if (r >= b) {
      r -= b;
      q |= 1;
    }
  }
  return (q << 5) | (r != 0 ? 1 : 0);
}

extern "C" uint64_t IntMath_mulHigh64(uint64_t a, uint64_t b) noexcept {
  uint32_t aHigh = static_cast<uint32_t>(a >> 32);
  uint32_t aLow = static_cast<uint32_t>(a);
  uint32_t bHigh = static_cast<uint32_t>(b >> 32);
  uint32_t bLow = static_cast<uint32_t>(b);
  return static_cast<uint64_t>(aHigh) * bHigh + ((static_cast<uint64_t>(aHigh) * bLow) >> 32) +
         ((static_cast<uint64_t>(aLow) * bHigh) >> 32);
}

extern "C" uint64_t IntMath_isqrt64(uint64_t x) noexcept {
  // Digit-by-digit square root of the radicand x * 2^53 (up to 117 bits), two radicand bits per
  // step from the top. The remainder stays at most twice the root, below 2^61 after its shift.
  uint64_t root = 0;
  uint64_t remainder = 0;
  for (int pair = 58; pair >= 0; --pair) {
    int bit = 2 * pair;  // the lower radicand bit of this pair; radicand bit j is x's bit j - 53
    uint64_t bits = bit >= 53 ? (x >> (bit - 53)) & 3 : bit + 1 == 53 ? (x & 1) << 1 : 0;
    remainder = (remainder << 2) | bits;
    uint64_t trial = (root << 2) | 1;
    root <<= 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  return root << 1;
}
